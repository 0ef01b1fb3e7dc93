// Writes files on a thread of its own, so that formatting and flushing a long items file to the
// disk never stalls a frame. The game thread hands over a snapshot; only the newest text per file
// is kept, since it supersedes any older one still waiting. Where the platform starts no threads,
// each write is done at once on the caller's.
//
// A save that cannot get memory or a thread fails as a full disk does: it is told on stderr, the
// file on disk stays as it was, and the next save of that file tries again.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace records {

class SaveWorker {
public:
    // Makes the text of a file a part at a time, as records::NextPart does; it should give up
    // (return false) once `dropped` is set, as the text would not be kept then.
    using MakeText = std::function<bool(std::string_view& part, const std::atomic<bool>& dropped)>;

    // Told after each write (on the worker's thread) or failed start of one (on the caller's):
    // the path, whether it landed, and if not the reason.
    using WriteReport =
        std::function<void(const std::string& path, bool written, const std::string& failure)>;

    explicit SaveWorker(WriteReport report = {}) : report_(std::move(report)) {}
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // Queues a write of `path`; `makeText` runs on the worker and must own everything it reads.
    void Submit(const std::string& path, MakeText makeText);
    // Forgets a queued write of `path` and cuts short one under way (the file then stays as it
    // was): a newer write of the whole file is about to follow.
    void Drop(const std::string& path);
    // Writes everything queued, then stops the thread (a later Submit starts it again).
    void Finish();

private:
    void Run();
    void Write(const std::string& path, const MakeText& makeText);
    void Report(const std::string& path, bool written, const std::string& failure);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, MakeText> pending_;
    std::string running_;  // the path whose text is being made, if any
    std::atomic<bool> dropRunning_ = false;
    WriteReport report_;
    bool stopping_ = false;
    std::thread thread_;
};

// What the system may refuse a save; tests set how many of the next requests fail.
struct SaveFaults {
    std::atomic<int> threadStarts = 0;    // fail as if no thread could be made
    std::atomic<int> textMakings = 0;     // fail as if the text found no memory
    std::atomic<long> soulsThatFit = -1;  // a load runs out of memory past so many (-1: never)
};
SaveFaults& InjectedSaveFaults();

}  // namespace records
