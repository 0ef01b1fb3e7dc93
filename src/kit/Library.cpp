// Shared libraries loaded at run time through SDL.
#include "kit/Library.h"

#include <SDL.h>

namespace kit {

void* OpenLibrary(const std::string& path) {
    return path.empty() ? nullptr : SDL_LoadObject(path.c_str());
}

void* FindSymbol(void* library, const char* name) {
    return library == nullptr || name == nullptr ? nullptr : SDL_LoadFunction(library, name);
}

void CloseLibrary(void* library) {
    if (library != nullptr) {
        SDL_UnloadObject(library);
    }
}

}  // namespace kit
