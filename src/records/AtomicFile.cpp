#include "records/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/Log.h"
#include "kit/WriteBack.h"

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

const std::string kTemporaryMark = ".tmp-";

// Unique within the process (counter) and across processes (pid); O_EXCL guards the rest.
std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to) {
        return false;
    }
    for (std::size_t at = from; at < to; ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
    }
    return true;
}

// Logs a failed step with the system's reason; `error` is errno as the step left it. The reason
// alone goes to `failure`, so that a caller can tell one kind of failure from another.
void LogFailure(const std::string& path, const std::string& step, int error, std::string* failure) {
    const std::string reason = error != 0 ? std::strerror(error) : "no reason given";
    kit::LogLine("save: " + path + " not written: " + step + " failed: " + reason);
    if (failure != nullptr) {
        *failure = reason;
    }
}

// The system's own limit on links followed in one path.
constexpr int kMostLinksFollowed = 40;

std::string JoinLinkTarget(const std::string& link, const std::string& target) {
    if (!target.empty() && target.front() == '/') {
        return target;
    }
    const std::size_t slash = link.rfind('/');
    return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

// The file a write of `path` must replace: links are followed to their end, even to a target
// that does not exist yet, so that the links themselves stay. False when they go round.
bool FileBehindLinks(const std::string& path, std::string* file) {
    std::string current = path;
    for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *file = current;
            return true;
        }
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            *file = current;  // changed meanwhile: the write reports whatever it then finds
            return true;
        }
        target.resize(static_cast<std::size_t>(length));
        current = JoinLinkTarget(current, target);
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(const FileOps& ops, int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ops.write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written == 0) {
            errno = ENOSPC;  // no progress and no error: nothing more fits
        }
        if (written <= 0) {
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The permission bits of the file a write replaces; nullopt when there is none yet.
std::optional<mode_t> ModeOf(const std::string& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

// The temporary file with the whole text on the disk; false (logged, and nothing left behind)
// otherwise. It is made with the old file's bits, so it is never more open than the file it
// replaces, and then given exactly those bits, which the umask may have narrowed.
bool WriteTemporary(const FileOps& ops, const std::string& path, const std::string& file,
                    const std::string& temporary, const NextPart& nextPart, std::string* failure) {
    const std::optional<mode_t> oldMode = ModeOf(file);
    const int fd = ops.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            oldMode.value_or(0666));
    if (fd < 0) {
        LogFailure(path, "creating " + temporary, errno, failure);
        return false;
    }
    if (oldMode && ops.fchmod(fd, *oldMode) != 0) {
        // The file is then only narrower than the old one: the save still goes ahead.
        kit::LogLine("save: " + temporary + " keeps the umask's bits: " + std::strerror(errno));
    }
    const char* failedStep = nullptr;
    int error = 0;
    bool given = true;
    try {
        std::string_view part;
        off_t offset = 0;
        while ((given = nextPart(part)) && !part.empty() && WriteAll(ops, fd, part)) {
            if (ops.startWriteBack) {
                ops.startWriteBack(fd, offset, static_cast<off_t>(part.size()));
            }
            offset += static_cast<off_t>(part.size());
        }
        if (given && !part.empty()) {
            failedStep = "writing";
        }
    } catch (...) {
        // Out of memory while the text was made: nothing half written may stay.
        ops.close(fd);
        ops.unlink(temporary.c_str());
        throw;
    }
    if (!given) {
        ops.close(fd);
        ops.unlink(temporary.c_str());
        return false;
    }
    if (failedStep == nullptr && ops.fsync(fd) != 0) {
        failedStep = "flushing";
    }
    error = errno;
    if (ops.close(fd) != 0 && failedStep == nullptr) {
        failedStep = "closing";
        error = errno;
    }
    if (failedStep != nullptr) {
        LogFailure(path, std::string(failedStep) + " " + temporary, error, failure);
        ops.unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Makes the rename itself survive a power cut.
bool SyncFolder(const FileOps& ops, const std::string& path, const std::string& folder,
                std::string* failure) {
    const int fd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        LogFailure(path, "opening the folder " + folder, errno, failure);
        return false;
    }
    const bool synced = ops.fsync(fd) == 0;
    const int error = errno;
    if (!synced) {
        LogFailure(path, "flushing the folder " + folder, error, failure);
    }
    return ops.close(fd) == 0 && synced;
}

// The file in place is handed on to where it outlives the program.
bool Keep(const FileOps& ops, const std::string& path, const std::string& file,
          std::string* failure) {
    std::string reason;
    if (!ops.keep || ops.keep(file, &reason)) {
        return true;
    }
    kit::LogLine("save: " + path + " not kept: " + reason);
    if (failure != nullptr) {
        *failure = reason;
    }
    return false;
}

// Removes the plain files in `folder` named as temporaries for which `wanted` holds.
int RemoveTemporariesIn(const std::string& folder,
                        const std::function<bool(const std::string&)>& wanted) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        if (!IsTemporaryName(name) || !wanted(name) ||
            it->symlink_status(kindError).type() != fs::file_type::regular) {
            continue;
        }
        if (unlink(it->path().c_str()) == 0) {
            kit::LogLine("save: removed " + it->path().string() + ", left by a write cut short");
            ++removed;
        } else {
            kit::LogLine("save: could not remove " + it->path().string() + ": " +
                         std::strerror(errno));
        }
    }
    return removed;
}

// Two parts of a text: one being written while the other is made on a thread of its own.
class PartsMadeAhead {
public:
    explicit PartsMadeAhead(const FillPart& fill) : fill_(fill), maker_([this] { Make(); }) {}

    ~PartsMadeAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        maker_.join();
    }

    PartsMadeAhead(const PartsMadeAhead&) = delete;
    PartsMadeAhead& operator=(const PartsMadeAhead&) = delete;

    // As a NextPart: the part handed over last is done with.
    bool Next(std::string_view& part) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) {
            holding_ = false;
            --made_;
            taken_ ^= 1;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return made_ > 0 || ended_; });
        if (made_ == 0) {
            if (error_) {
                std::rethrow_exception(error_);
            }
            return false;
        }
        holding_ = true;
        part = parts_[taken_];
        return true;
    }

private:
    void Make() {
        for (std::size_t slot = 0;; slot ^= 1) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || made_ < 2; });
                if (stop_) {
                    return;
                }
            }
            // A slot not counted in made_ is this thread's alone.
            std::string& text = parts_[slot];
            text.clear();
            bool given = false;
            std::exception_ptr error;
            try {
                given = fill_(text);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (given) {
                ++made_;
            }
            ended_ = !given || text.empty();
            error_ = error;
            changed_.notify_all();
            if (ended_) {
                return;
            }
        }
    }

    const FillPart& fill_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string parts_[2];
    int made_ = 0;           // parts made and not yet done with, the one being written included
    std::size_t taken_ = 0;  // the slot handed over next
    bool holding_ = false;   // the writer has a part
    bool ended_ = false;     // the last part is made, or the making gave up
    bool stop_ = false;      // the writer wants no more
    std::exception_ptr error_;
    std::thread maker_;  // last: it starts once the rest is in place
};

}  // namespace

FileOps SystemFileOps() {
    FileOps ops;
    ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    ops.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
    ops.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    ops.unlink = [](const char* path) { return ::unlink(path); };
    ops.startWriteBack = [](int fd, off_t offset, off_t size) {
        // Only a head start: the fsync before the rename still reports any failure.
        kit::StartWriteBack(fd, offset, size);
    };
    ops.keep = [](const std::string& file, std::string* reason) {
        return kit::KeepWrittenFile(file, reason);
    };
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

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string* failure) {
    return WriteFileAtomicallyInParts(
        path,
        [&contents](std::string_view& part) {
            part = std::exchange(contents, {});
            return true;
        },
        failure);
}

bool WriteFileAtomicallyInParts(const std::string& path, const NextPart& nextPart,
                                std::string* failure) {
    const FileOps ops = CopyOps();
    std::string file;
    if (!FileBehindLinks(path, &file)) {
        LogFailure(path, "following its links", errno, failure);
        return false;
    }
    // Beside the file it replaces: a rename only works within one file system.
    const std::string temporary = TemporaryNameFor(file);
    if (!WriteTemporary(ops, path, file, temporary, nextPart, failure)) {
        return false;
    }
    if (ops.rename(temporary.c_str(), file.c_str()) != 0) {
        LogFailure(path, "renaming " + temporary + " to " + file, errno, failure);
        ops.unlink(temporary.c_str());
        return false;
    }
    return SyncFolder(ops, path, FolderOf(file), failure) && Keep(ops, path, file, failure);
}

bool WriteFileAtomicallyMadeAhead(const std::string& path, const FillPart& fillPart,
                                  std::string* failure) {
    std::optional<PartsMadeAhead> ahead;
    try {
        ahead.emplace(fillPart);
    } catch (const std::system_error&) {
        std::string text;
        return WriteFileAtomicallyInParts(
            path,
            [&](std::string_view& part) {
                text.clear();
                const bool given = fillPart(text);
                part = text;
                return given;
            },
            failure);
    }
    return WriteFileAtomicallyInParts(
        path, [&](std::string_view& part) { return ahead->Next(part); }, failure);
}

bool IsTemporaryName(const std::string& name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) {
        return false;
    }
    const std::size_t pidBegin = mark + kTemporaryMark.size();
    const std::size_t dash = name.find('-', pidBegin);
    return dash != std::string::npos && AllDigits(name, pidBegin, dash) &&
           AllDigits(name, dash + 1, name.size());
}

int RemoveLeftTemporaries(const std::string& folder) {
    return RemoveTemporariesIn(folder, [](const std::string&) { return true; });
}

int RemoveLeftTemporariesBehindLinks(const std::string& path) {
    std::string file;
    if (!FileBehindLinks(path, &file) || file == path) {
        return 0;
    }
    const std::size_t slash = file.rfind('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Other programs' files may lie in that folder: only this file's own temporaries go.
    return RemoveTemporariesIn(FolderOf(file), [&name](const std::string& entry) {
        return entry.rfind(kTemporaryMark) == name.size() &&
               entry.compare(0, name.size(), name) == 0;
    });
}

}  // namespace records
