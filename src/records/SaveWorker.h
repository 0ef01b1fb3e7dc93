// Writes files on a thread of its own, so that formatting and flushing a long items file to the
// disk never stalls a frame. The game thread hands over a snapshot; only the newest text per file
// is kept, since it supersedes any older one still waiting.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace records {

class SaveWorker {
public:
    // Told on the worker's thread after each write: the path, whether it landed, and if not the
    // system's reason.
    using WriteReport =
        std::function<void(const std::string& path, bool written, const std::string& failure)>;

    explicit SaveWorker(WriteReport report = {}) : report_(std::move(report)) {}
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // Queues a write of `path`; `makeText` runs on the worker and must own everything it reads.
    void Submit(const std::string& path, std::function<std::string()> makeText);
    // Writes everything queued, then stops the thread (a later Submit starts it again).
    void Finish();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::function<std::string()>> pending_;
    bool stopping_ = false;
    std::thread thread_;
    WriteReport report_;
};

}  // namespace records
