// The desktop's lock of a folder or file: the system's advisory lock (the web's is in
// FilesLockWeb.cpp).
#include "kit/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kit {

FileLock::~FileLock() {
    Release();
}

// flock, not fcntl: its lock belongs to this open file, so it also keeps out a second lock taken
// inside the same process, and closing some other descriptor of the file does not drop it.
FileLock::Outcome FileLock::TryTake(const std::string& path, std::string* reason) {
    Release();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        const int error = errno;
        // A lock file made earlier in a folder we may no longer write still does.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            *reason = std::strerror(error);
            return Outcome::Failed;
        }
    }
    return Lock(fd, reason);
}

FileLock::Outcome FileLock::TryTakeFolder(const std::string& path, std::string* reason) {
    Release();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return Outcome::Failed;
    }
    return Lock(fd, reason);
}

// Takes over `fd` whatever the outcome.
FileLock::Outcome FileLock::Lock(int fd, std::string* reason) {
    int locked = 0;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return Outcome::HeldElsewhere;
        }
        *reason = std::strerror(error);
        return Outcome::Failed;
    }
    fd_ = fd;
    return Outcome::Taken;
}

void FileLock::Release() {
    if (fd_ >= 0) {
        close(fd_);  // closing drops the lock
        fd_ = -1;
    }
}

}  // namespace kit
