/*
 * Runs file writes one at a time on a background thread. Submit queues a text maker under its path
 * and starts the thread if none is running; Run takes jobs out and Write carries them out with the
 * lock released. mutex_ guards pending_, running_ and stopping_, while dropRunning_ is atomic
 * because it is read during a write without the lock.
 */
#include "records/SaveWorker.h"

#include <new>
#include <system_error>
#include <utility>

#include "kit/Threads.h"
#include "records/AtomicFile.h"

namespace records {

namespace {

// True, once, for each fault a test asked for.
bool Injected(std::atomic<int>& count) {
    // A failed exchange reloads `left`, so a count of 2 gives true twice and then false, whichever
    // threads ask.
    int left = count.load();
    while (left > 0) {
        if (count.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

SaveFaults& InjectedSaveFaults() {
    static SaveFaults faults;
    return faults;
}

void SaveWorker::Report(const std::string& path, bool written, const std::string& failure) {
    if (report_) {
        report_(path, written, failure);
    }
}

SaveWorker::~SaveWorker() {
    Finish();
}

void SaveWorker::Submit(const std::string& path, MakeText makeText) {
    if constexpr (!kit::kThreadsStart) {
        Write(path, makeText);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        pending_[path] = std::move(makeText);
        if (!thread_.joinable()) {
            if (Injected(InjectedSaveFaults().threadStarts)) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            // Finish leaves this true, and the new thread would quit at its first empty queue.
            stopping_ = false;
            thread_ = std::thread(&SaveWorker::Run, this);
        }
    } catch (const std::system_error& error) {
        // Taken back out, so that a thread started later does not write a job already reported as
        // failed. The report runs with mutex_ held here, so it must not call back into Submit or
        // Drop.
        pending_.erase(path);
        Report(path, false, std::string("no thread to write it: ") + error.what());
        return;
    } catch (const std::bad_alloc&) {
        pending_.erase(path);
        Report(path, false, "out of memory");
        return;
    }
    wake_.notify_one();
}

void SaveWorker::Drop(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(path);
    if (running_ == path) {
        dropRunning_ = true;
    }
}

void SaveWorker::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    // Joined outside the lock, since Run needs mutex_ to drain the queue.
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
        // Extracting frees the path in the map, so a Submit during the write queues a fresh entry
        // and leaves the maker in use alone.
        auto job = pending_.extract(pending_.begin());
        running_ = job.key();
        dropRunning_ = false;
        lock.unlock();
        Write(job.key(), job.mapped());
        lock.lock();
        running_.clear();
    }
}

// A failed write keeps the previous file; the next soul or the exit write tries again. One cut
// short because a newer write supersedes it is no failure.
void SaveWorker::Write(const std::string& path, const MakeText& makeText) {
    std::string failure;
    bool written = false;
    try {
        written = WriteFileAtomicallyInParts(
            path,
            [&makeText, this](std::string_view& part) {
                if (Injected(InjectedSaveFaults().textMakings)) {
                    throw std::bad_alloc();
                }
                return makeText(part, dropRunning_);
            },
            &failure);
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    }
    if (!dropRunning_) {
        Report(path, written, failure);
    }
}

}  // namespace records
