/*
 * Turns file system calls into plain results, so a failure comes back as Missing, an empty list,
 * nullopt, nullptr or false. Both asset readers start in OpenRegularFile, which inspects the
 * descriptor it has already opened and returns it inside a Descriptor that closes it on the early
 * exits. OpenAssetStream then hands that descriptor to a stdio stream, while ReadAssetFile drains
 * it into memory. ListFolder filters names through WildcardMatch, and ExecutableFolder asks SDL
 * first and /proc second.
 */
#include "kit/Files.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "kit/Log.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// The casts are needed because tolower is undefined for negative values other than EOF, which a
// plain char above 0x7F can be. A multi-byte UTF-8 character is compared one byte at a time.
bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The link is Linux's path to the running binary. When it cannot be read, "./" makes later paths
// relative to the working directory.
std::string FolderOfProcessImage() {
    std::error_code error;
    const fs::path image = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return "./";
    }
    return WithTrailingSlash(image.parent_path().string());
}

// A file descriptor, closed on every path out unless released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // The source is left holding -1, so its destructor does not close the descriptor a second
    // time.
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // After this the caller owns the descriptor and must see that it is closed.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// O_NONBLOCK lets a FIFO open at once instead of waiting for a writer that may never come; the
// descriptor then tells what the path really is, so there is no gap between check and use.
// A missing file is usual and not logged. `size` receives the file's length.
Descriptor OpenRegularFile(const std::string& path, std::size_t maxBytes, std::size_t* size) {
    Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0) {
        return Descriptor();
    }
    if (!S_ISREG(info.st_mode)) {
        LogLine(path + ": not a regular file, not read");
        return Descriptor();
    }
    // A file of exactly `maxBytes` passes.
    if (std::uintmax_t(info.st_size) > maxBytes) {
        LogLine(path + ": " + std::to_string(info.st_size) + " bytes, more than the " +
                std::to_string(maxBytes) + " an asset may have, not read");
        return Descriptor();
    }
    // Non-blocking mode was wanted for the open alone, so it is taken off again before anyone
    // reads.
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags == -1 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        return Descriptor();
    }
    *size = std::size_t(info.st_size);
    return file;
}

}  // namespace

// stat follows links: a link to a folder is a Folder and a dangling link is Missing. Whatever
// exists and is no folder counts as File, devices and FIFOs included.
PathKind GetPathKind(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

// Greedy match with one backtrack point for the last '*': linear in practice, never exponential.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, so a '*' in the name cannot use up the
        // pattern's star.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            // Lets the last star swallow one more character and retries from there. "*ab" against
            // "aab" first pairs 'a' with 'a', fails on 'b' against the second 'a', then resumes at
            // name index 1 and matches.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern must be stars that match nothing: "a*"
    // accepts "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    // An error ends the walk and keeps the entries found so far. A folder that cannot be opened
    // therefore gives an empty list, just like an empty folder.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !WildcardMatch(pattern, name)) {
            continue;
        }
        // A separate error code keeps one unreadable entry from ending the walk; that entry is
        // listed as not being a folder.
        std::error_code kindError;
        const bool isFolder = it->is_directory(kindError);
        entries.push_back({std::move(name), isFolder});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<FolderId> GetFolderId(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    // Both numbers are needed, since an inode number is unique only within its own device.
    return FolderId{static_cast<unsigned long long>(info.st_dev),
                    static_cast<unsigned long long>(info.st_ino)};
}

std::FILE* OpenAssetStream(const std::string& path, std::size_t maxBytes) {
    std::size_t size = 0;
    Descriptor file = OpenRegularFile(path, maxBytes, &size);
    if (!file) {
        return nullptr;
    }
    std::FILE* stream = fdopen(file.get(), "rb");
    if (stream != nullptr) {
        // fdopen takes the descriptor over only when it succeeds. On failure the Descriptor still
        // owns it and closes it on return.
        file.Release();
    }
    return stream;
}

// Reads to the end rather than trusting the size seen at opening, but never past `maxBytes`:
// a file still growing is refused like one that was too large from the start.
bool ReadAssetFile(const std::string& path, std::vector<unsigned char>* bytes,
                   std::size_t maxBytes) {
    std::size_t size = 0;
    Descriptor file = OpenRegularFile(path, maxBytes, &size);
    if (!file) {
        return false;
    }
    // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes go
    // into 11, and the next read returns 0.
    std::vector<unsigned char> buffer(size + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == buffer.size()) {
            // The buffer never exceeds `maxBytes` + 1, so a full one of that size proves the file
            // is over the limit. With a limit of 100 and a size of 60 it goes from 61 to 101, and
            // filling all 101 refuses the file.
            if (buffer.size() > maxBytes) {
                LogLine(path + ": grew past " + std::to_string(maxBytes) + " bytes, not read");
                return false;
            }
            buffer.resize(std::min(buffer.size() * 2, maxBytes + 1));
        }
        const ssize_t got = read(file.get(), buffer.data() + filled, buffer.size() - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += std::size_t(got);
    }
    // The caller's vector is replaced only here, so a failed read leaves its old contents alone.
    buffer.resize(filled);
    *bytes = std::move(buffer);
    return true;
}

bool MakeFolder(const std::string& path) {
    if (!path.empty()) {
        // The result is ignored because an existing folder is a success too; the check below
        // decides. Missing parent folders are not made.
        mkdir(path.c_str(), 0755);
    }
    return GetPathKind(path) == PathKind::Folder;
}

std::string ExecutableFolder() {
    // SDL allocates this string and expects SDL_free, hence the custom deleter.
    std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
    if (base) {
        return WithTrailingSlash(base.get());
    }
    return FolderOfProcessImage();
}

}  // namespace kit
