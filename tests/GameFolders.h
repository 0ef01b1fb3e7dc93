// A scratch folder that holds the game's folders: while it lives, its res/ and save/ are where
// the game reads and writes, and the working directory is left alone. Both folders are put back
// when it goes. For the tests of the layers above the kit.
#pragma once
#include <filesystem>

#include "ScratchFolder.h"
#include "base/Folders.h"

namespace test {

class ScopedGameFolders : public ScratchFolder {
public:
    // With `linkRes`, res/ points at the repository's res folder.
    explicit ScopedGameFolders(bool linkRes = false)
        : ScratchFolder({.prefix = "rowcraft-test", .linkRes = linkRes}) {
        SetResFolder((path() / "res").string());
        SetSaveFolder((path() / "save").string());
    }

    std::filesystem::path res() const { return path() / "res"; }
    std::filesystem::path save() const { return path() / "save"; }

private:
    FoldersKept kept_;  // goes before the folder itself
};

}  // namespace test
