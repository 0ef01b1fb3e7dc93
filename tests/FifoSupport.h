// FIFOs in place of asset files. A reader that opens one blocking would wait for a writer
// forever; the guard below plays that writer after a second, so a test of such a reader fails
// instead of hanging, and says that someone was waiting.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

namespace test {

inline bool MakeFifo(const std::filesystem::path& path) {
    std::filesystem::remove(path);
    return mkfifo(path.c_str(), 0644) == 0;
}

class FifoGuard {
public:
    explicit FifoGuard(std::filesystem::path path)
        : path_(std::move(path)), thread_([this](std::stop_token stop) { Guard(stop); }) {}
    ~FifoGuard() {
        thread_.request_stop();
        thread_.join();
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    // True when a reader was found waiting and had to be let go.
    bool FreedAReader() const { return freed_; }

private:
    // Opening the write end without blocking succeeds only while a reader holds the FIFO open;
    // a reader that refuses a FIFO has let go of it long before the first try.
    void Guard(std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        std::chrono::milliseconds delay(1000);
        while (!wake.wait_for(lock, stop, delay, [] { return false; }) && !stop.stop_requested()) {
            const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                freed_ = true;
                close(writer);
            }
            delay = std::chrono::milliseconds(50);
        }
    }

    std::filesystem::path path_;
    std::atomic<bool> freed_{false};
    std::jthread thread_;
};

}  // namespace test
