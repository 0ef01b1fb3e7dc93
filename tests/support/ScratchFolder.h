// The one scratch folder of the tests, the bench, the soak and the fuzz targets: a fresh folder
// under the temporary directory, removed with everything in it when the object goes. Its files
// are named through path(); the working directory is never changed, so tests on other threads
// and relative paths elsewhere in the process are not moved under their feet.
#pragma once
#include <filesystem>
#include <string>

namespace test {

struct ScratchOptions {
    std::string prefix = "rowcraft-test";
    bool linkRes = false;   // res/ links to the repository's res folder
    bool inMemory = false;  // under /dev/shm when there is one: saves are synced on every write
};

class ScratchFolder {
public:
    explicit ScratchFolder(const ScratchOptions& options = {});
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The repository's root folder.
std::filesystem::path SourceDir();

}  // namespace test
