#include "records/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace records {

namespace {

std::mutex opsMutex;
FileOps& InstalledOps() {
    static FileOps ops = SystemFileOps();
    return ops;
}

FileOps CopyOps() {
    std::lock_guard<std::mutex> lock(opsMutex);
    return InstalledOps();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Unique within the process (counter) and across processes (pid); O_EXCL guards the rest.
std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool WriteAll(const FileOps& ops, int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ops.write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The temporary file with the whole text on the disk; false (and nothing left behind) otherwise.
bool WriteTemporary(const FileOps& ops, const std::string& temporary, std::string_view contents) {
    const int fd = ops.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(ops, fd, contents) && ops.fsync(fd) == 0;
    ok = ops.close(fd) == 0 && ok;
    if (!ok) {
        ops.unlink(temporary.c_str());
    }
    return ok;
}

// Makes the rename itself survive a power cut.
bool SyncFolder(const FileOps& ops, const std::string& folder) {
    const int fd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool synced = ops.fsync(fd) == 0;
    return ops.close(fd) == 0 && synced;
}

}  // namespace

FileOps SystemFileOps() {
    FileOps ops;
    ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    ops.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    ops.unlink = [](const char* path) { return ::unlink(path); };
    return ops;
}

ScopedFileOps::ScopedFileOps(FileOps ops) {
    std::lock_guard<std::mutex> lock(opsMutex);
    previous_ = std::exchange(InstalledOps(), std::move(ops));
}

ScopedFileOps::~ScopedFileOps() {
    std::lock_guard<std::mutex> lock(opsMutex);
    InstalledOps() = std::move(previous_);
}

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    const FileOps ops = CopyOps();
    const std::string temporary = TemporaryNameFor(path);
    if (!WriteTemporary(ops, temporary, contents)) {
        return false;
    }
    if (ops.rename(temporary.c_str(), path.c_str()) != 0) {
        ops.unlink(temporary.c_str());
        return false;
    }
    return SyncFolder(ops, FolderOf(path));
}

}  // namespace records
