// The harbour's log: one line a request, written by a thread of its own so that a sink that stops
// draining (a pipe nobody reads) never holds up a request or a stop.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace harbour {

// What takes the log's lines, one at a time, from any thread.
using LogLine = std::function<void(std::string_view)>;

// Control characters and backslashes as escapes, so that a field from a request (a decoded %0A in
// a path) or a database's message can never start a line of its own.
std::string EscapeForLog(std::string_view text);

class Log {
public:
    // Writes to the file descriptor `fd`; at most `capacity` lines wait, past that they are
    // dropped and counted.
    explicit Log(int fd, std::size_t capacity = 4096);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Queues the line, escaped and cut at 1 KiB; never waits for the sink.
    void Line(std::string_view line);
    LogLine Sink() {
        return [this](std::string_view line) { Line(line); };
    }
    // Lets the writer finish what is queued, for at most `grace`; false when the sink did not
    // take it all in time (the writer is then left behind, stuck on the sink).
    bool Close(std::chrono::milliseconds grace);

private:
    void Write();

    int fd_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable drained_;
    std::deque<std::string> lines_;
    std::size_t dropped_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    std::thread writer_;
};

}  // namespace harbour
