// Placeholder until library loading lands.
#include "kit/Library.h"
namespace kit {
void* OpenLibrary(const std::string&) { return nullptr; }
void* FindSymbol(void*, const char*) { return nullptr; }
void CloseLibrary(void*) {}
}  // namespace kit
