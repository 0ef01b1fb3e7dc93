// The one scratch folder of the tests, the bench, the soak and the fuzz targets: a fresh folder
// under the temporary directory, removed with everything in it when the object goes.
#pragma once
#include <filesystem>
#include <string>

namespace test {

struct ScratchOptions {
    std::string prefix = "rowcraft-test";
    bool linkRes = false;   // ./res links to the repository's res folder
    bool inMemory = false;  // under /dev/shm when there is one: saves are synced on every write
    bool enter = true;      // the working directory while the object lives
};

class ScratchFolder {
public:
    explicit ScratchFolder(const ScratchOptions& options = {});
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
    bool entered_ = false;
};

// The repository's root folder.
std::filesystem::path SourceDir();

}  // namespace test
