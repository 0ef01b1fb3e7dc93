// A file opened for reading only when it is a regular file. Pipes and devices are refused without
// waiting on them: opening does not block, and the kind of file is checked on what was opened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace midi {

class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }
    int fd() const { return fd_; }
    // Exactly `count` bytes from `offset`, or false.
    bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace midi
