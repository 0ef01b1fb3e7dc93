// A head start for the disk: asks the system to begin writing a range of an open file.
#pragma once
#include <sys/types.h>

namespace kit {

// Does nothing where the system has no such request (a web page's storage is flushed apart).
void StartWriteBack(int fd, off_t offset, off_t size);

}  // namespace kit
