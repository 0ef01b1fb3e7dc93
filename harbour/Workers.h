// A fixed set of threads for the store's blocking calls, over a bounded queue: a job that finds the
// queue full is refused at once, so a slow database turns into quick refusals, never a growing
// pile of waiting requests.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace harbour {

class Workers {
public:
    Workers(std::size_t threads, std::size_t queued) : queued_(queued) {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // False when the queue is full; the job is not run then.
    bool TryPost(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (jobs_.size() >= queued_) {
                return false;
            }
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
        return true;
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::size_t queued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace harbour
