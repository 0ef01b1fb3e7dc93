/*
 * Starts write-out of a file range as a hint only: the call's result is dropped.
 */
#include "kit/WriteBack.h"

#include <fcntl.h>

namespace kit {

void StartWriteBack([[maybe_unused]] int fd, [[maybe_unused]] off_t offset,
                    [[maybe_unused]] off_t size) {
#if !defined(__EMSCRIPTEN__)
    ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace kit
