/*
 * Opens a path, keeps the descriptor only when it belongs to a regular file, and reads from it by
 * offset until the destructor closes it.
 */
#include "midi/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace midi {

RegularFile::RegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RegularFile::ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
        // A read may return fewer bytes than asked, so the loop carries on from where it stopped.
        const ssize_t got = pread(fd_, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the end of the file came before `count` bytes did.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace midi
