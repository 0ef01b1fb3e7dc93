/*
 * Makes a uniquely named folder for a test, in shared memory if asked for and present, and deletes
 * it with its contents when the object goes.
 */
#include "ScratchFolder.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

namespace test {

namespace fs = std::filesystem;

fs::path SourceDir() {
    return ROWCRAFT_SOURCE_DIR;
}

ScratchFolder::ScratchFolder(const ScratchOptions& options) {
    const fs::path base = options.inMemory && fs::is_directory("/dev/shm")
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / (options.prefix + "-XXXXXX")).string();
    // Fills in the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
    if (options.linkRes) {
        fs::create_directory_symlink(SourceDir() / "res", path_ / "res");
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Removes the link to res but not the folder behind it; the error code keeps the destructor
    // from throwing.
    fs::remove_all(path_, ignored);
}

}  // namespace test
