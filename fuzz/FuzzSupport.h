// Shared by the fuzz targets: a scratch folder holding the game's folders, and writing the input
// as a file in it.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "ScratchFolder.h"
#include "base/Folders.h"

namespace fuzz {

// A fresh temporary folder for the rest of the run (with the sub-folders given), removed again at
// exit; its res/ and save/ are the game's folders. Memory-backed when there is one: the save
// files are synced to disk on every write.
inline void UseScratchFolder(std::initializer_list<const char*> subFolders) {
    static test::ScratchFolder folder({.prefix = "rowcraft-fuzz", .inMemory = true});
    SetResFolder((folder.path() / "res").string());
    SetSaveFolder((folder.path() / "save").string());
    for (const char* sub : subFolders) {
        std::filesystem::create_directories(folder.path() / sub);
    }
}

inline void WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
}

inline std::string ReadAll(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// A failed property: say which and stop, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
