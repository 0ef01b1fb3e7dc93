// Whole-file writes that a crash, a full disk or a failing drive can never leave half done: the
// text goes to a temporary file in the same folder, is flushed to the disk, and then replaces the
// old file in one rename. Until that rename succeeds the old file stays exactly as it was.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace records {

// The system calls the writer makes, so that tests can make any one of them fail.
struct FileOps {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
    // Starts the disk writing the given bytes without waiting for it, so that the flush at the
    // end of a long file waits only for its tail; may be left empty.
    std::function<void(int fd, off_t offset, off_t size)> startWriteBack;
    // The last step, once `file` is in place: hands it to the storage that keeps it past the
    // program (a web page's; the desktop's disk has it already). False, with the reason, when that
    // storage refuses. May be left empty.
    std::function<bool(const std::string& file, std::string* reason)> keep;
};

// The plain POSIX calls.
FileOps SystemFileOps();

// Replaces the calls every later write makes until the scope ends (tests only; no write may be
// under way while the set changes).
class ScopedFileOps {
public:
    explicit ScopedFileOps(FileOps ops);
    ~ScopedFileOps();
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;

private:
    FileOps previous_;
};

// Writes `contents` as the whole of `path`. False when any step failed; the old file is then
// untouched and no temporary file is left behind. Safe to call from any thread, also for the same
// path at once (each call uses its own temporary name).
// A link at `path` is followed (to its end, also to a target not made yet) and the file it points
// to replaced, so the link stays a link. A failed step is logged with the system's reason, which
// also goes to `failure` when given. A storage that refuses to keep the file (`FileOps::keep`)
// fails the write too, though the new text is in place: it would not outlive the program. A file
// that is replaced keeps its permission bits; a new one gets 0666 less the umask.
bool WriteFileAtomically(const std::string& path, std::string_view contents,
                         std::string* failure = nullptr);

// The same for a text made while it is written, so that a long file is never held whole:
// `nextPart` sets `part` to the next piece (empty after the last) and returns true, or returns
// false to give the write up (the old file then stays, and no temporary file is left). A part
// stays valid until the next call. An exception from `nextPart` leaves no temporary behind.
using NextPart = std::function<bool(std::string_view& part)>;
bool WriteFileAtomicallyInParts(const std::string& path, const NextPart& nextPart,
                                std::string* failure = nullptr);

// The same, with the text made on a thread of its own one part ahead of the writing, so that
// making a long text and writing it overlap: `fillPart` adds the next part to `text` (handed over
// empty, left empty after the last part) and returns true, or returns false to give the write up.
// It runs on the other thread, and an exception from it reaches the caller as from `nextPart`.
// When no thread can be had, the parts are made in turn with the writing.
using FillPart = std::function<bool(std::string& text)>;
bool WriteFileAtomicallyMadeAhead(const std::string& path, const FillPart& fillPart,
                                  std::string* failure = nullptr);

// True for the names the writer gives its temporary files: "<file>.tmp-<pid>-<count>".
bool IsTemporaryName(const std::string& name);
// Removes the plain files in `folder` named as temporaries: a write killed midway leaves one
// behind. Only for a folder no other writer uses meanwhile. Returns how many went.
int RemoveLeftTemporaries(const std::string& folder);
// The same beside the file a write of `path` replaces, when links lead it into another folder:
// only temporaries named after that file go. Returns how many went.
int RemoveLeftTemporariesBehindLinks(const std::string& path);

}  // namespace records
