// A head start for the disk, and the last step of a save: handing the file to the storage that
// keeps it past the program.
#pragma once
#include <sys/types.h>

#include <string>

namespace kit {

// Asks the system to begin writing a range of an open file. Does nothing where the system has no
// such request (a web page's storage is written apart, by KeepWrittenFile).
void StartWriteBack(int fd, off_t offset, off_t size);

// Once a save file has replaced the old one. On the desktop the folder's fsync has put it on the
// disk already. A web page copies its save folder into the browser's storage then; that copy ends
// later, so a failure of it is learnt by the save after. False, with the reason, while the browser
// keeps nothing for the page or its last copy failed.
bool KeepWrittenFile(const std::string& path, std::string* reason);

}  // namespace kit
