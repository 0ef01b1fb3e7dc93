#include "records/SaveWorker.h"

#include <utility>

#include "records/AtomicFile.h"

namespace records {

SaveWorker::~SaveWorker() {
    Finish();
}

void SaveWorker::Submit(const std::string& path, std::function<std::string()> makeText) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_[path] = std::move(makeText);
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread(&SaveWorker::Run, this);
    }
    wake_.notify_one();
}

void SaveWorker::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SaveWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;
        }
        auto job = pending_.extract(pending_.begin());
        lock.unlock();
        // A failed write keeps the previous file; the next soul or the exit write tries again.
        std::string failure;
        const bool written = WriteFileAtomically(job.key(), job.mapped()(), &failure);
        if (report_) {
            report_(job.key(), written, failure);
        }
        lock.lock();
    }
}

}  // namespace records
