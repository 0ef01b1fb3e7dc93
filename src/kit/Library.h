// Loading a shared library at run time and resolving its exports by name.
#pragma once
#include <string>

namespace kit {

void* OpenLibrary(const std::string& path);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace kit
