/*
 * Hints the kernel to begin write-out; keeping a saved file takes no further step, so that always
 * succeeds.
 */
#include "kit/WriteBack.h"

#include <fcntl.h>

namespace kit {

void StartWriteBack(int fd, off_t offset, off_t size) {
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}

bool KeepWrittenFile(const std::string&, std::string*) {
    return true;
}

}  // namespace kit
