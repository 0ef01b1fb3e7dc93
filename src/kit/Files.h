// Files and folders: path lookup, folder listing by wildcard, making folders, reading asset
// files safely, and where the running program lives.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kit {

enum class PathKind { Missing, File, Folder };
PathKind GetPathKind(const std::string& path);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};
// Entries of `folder` whose names match `pattern` ('*' and '?', letter case ignored), without
// "." and "..", sorted by name so that runs are reproducible.
std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern);
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Identity of the folder a path leads to (links followed): two paths to one folder give the
// same identity, so a walk can tell a folder it has seen already.
struct FolderId {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    auto operator<=>(const FolderId&) const = default;
};
std::optional<FolderId> GetFolderId(const std::string& path);

// Our asset files are kilobytes; anything larger is not one of them, and reading it would only
// cost memory and time.
constexpr std::size_t kMaxAssetBytes = std::size_t(64) << 20;

// Opens an asset file for reading without ever blocking on it: a FIFO, device, socket or folder
// is refused, as is a file larger than `maxBytes`. Each refusal leaves a line in the log.
// nullptr when refused or unreadable; the caller closes the stream.
std::FILE* OpenAssetStream(const std::string& path, std::size_t maxBytes = kMaxAssetBytes);
// The whole of an asset file, with the same checks. False when refused or unreadable.
bool ReadAssetFile(const std::string& path, std::vector<unsigned char>* bytes,
                   std::size_t maxBytes = kMaxAssetBytes);

// Makes one folder; true when it exists afterwards.
bool MakeFolder(const std::string& path);

// Folder of the running executable, ending in '/'.
std::string ExecutableFolder();

// An advisory lock on one file, kept while the object lives. The system lets go of it when the
// process ends in any way, so a crashed holder never leaves it stuck. Only other holders of the
// same lock are kept out; nothing stops a plain reader or writer. In a web page the lock of the
// save folder is the page's own, taken before the game starts and held while the page lives
// (another tab of the page sees it held); any other folder or file is seen by no one else.
class FileLock {
public:
    enum class Outcome { Taken, HeldElsewhere, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Makes `path` if it is missing and takes its lock without waiting. On Failed, `reason` says
    // why (the system's error text).
    Outcome TryTake(const std::string& path, std::string* reason);
    // Takes the lock of the folder `path` itself, without waiting. A link to a folder is
    // followed, so every path to one folder meets the same lock; nothing inside the folder can
    // stand in its way.
    Outcome TryTakeFolder(const std::string& path, std::string* reason);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    Outcome Lock(int fd, std::string* reason);

    int fd_ = -1;
};

}  // namespace kit
