// A fixed set of threads for the store's blocking calls, over a bounded queue: a job that finds the
// queue full is refused at once, so a slow database turns into quick refusals, never a growing
// pile of waiting requests. The queue is shared out by the address a job comes from: each may hold
// at most its share of it, and the threads take one job of each waiting address in turn, so that
// a few busy addresses can neither fill the queue nor make another wait behind all of theirs.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace harbour {

class Workers {
public:
    enum class Admission { kQueued, kFull, kShareUsed };

    Workers(std::size_t threads, std::size_t queued, std::size_t perAddress)
        : queued_(queued), perAddress_(perAddress) {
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

    // The job is run only when queued.
    Admission TryPost(const std::string& address, std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (waiting_ >= queued_) {
                return Admission::kFull;
            }
            auto& jobs = byAddress_[address];
            if (jobs.size() >= perAddress_) {
                return Admission::kShareUsed;
            }
            if (jobs.empty()) {
                turns_.push_back(address);
            }
            jobs.push_back(std::move(job));
            ++waiting_;
        }
        ready_.notify_one();
        return Admission::kQueued;
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || waiting_ > 0; });
                if (waiting_ == 0) {
                    return;
                }
                const std::string address = std::move(turns_.front());
                turns_.pop_front();
                auto found = byAddress_.find(address);
                job = std::move(found->second.front());
                found->second.pop_front();
                --waiting_;
                if (found->second.empty()) {
                    byAddress_.erase(found);
                } else {
                    turns_.push_back(address);  // its next job after everyone else's
                }
            }
            job();
        }
    }

    std::size_t queued_;
    std::size_t perAddress_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::unordered_map<std::string, std::deque<std::function<void()>>> byAddress_;
    std::deque<std::string> turns_;  // the addresses with jobs waiting, in the order served
    std::size_t waiting_ = 0;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace harbour
