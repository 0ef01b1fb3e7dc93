// Shared by the fuzz targets: a scratch working folder and writing the input as a file in it.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ScratchFolder.h"

namespace fuzz {

// Makes a fresh temporary folder the working directory for the rest of the run (with the
// sub-folders given) and removes it again at exit. Memory-backed when there is one: the save
// files are synced to disk on every write.
inline void EnterScratchFolder(std::initializer_list<const char*> subFolders) {
    static test::ScratchFolder folder({.prefix = "rowcraft-fuzz", .inMemory = true});
    for (const char* sub : subFolders) {
        std::filesystem::create_directories(sub);
    }
}

inline void WriteInput(const char* path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
}

inline std::string ReadAll(const char* path) {
    std::string text;
    std::FILE* file = std::fopen(path, "rb");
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
