/*
 * Callers on different threads hand over lines, which are cut, escaped and put in a bounded queue,
 * and one writer thread takes them out in order and writes them to the descriptor. One mutex
 * guards the queue, the drop count and the two flags, and is released during the write itself.
 * Closing refuses new lines and waits for the queue to empty, then joins the writer or gives up on
 * it.
 */
#include "harbour/Log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace harbour {

std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Without the cast, UTF-8 bytes could be negative where char is signed and would be
        // escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

Log::Log(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {
    writer_ = std::thread([this] { Write(); });
}

Log::~Log() {
    // After an explicit Close the thread is joined or detached, so nothing is closed twice.
    if (writer_.joinable()) {
        Close(std::chrono::milliseconds(500));
    }
}

namespace {

// A line's own bound, so that the queue is bounded in bytes too: a path may be 8 KiB.
constexpr std::size_t kMaxLine = 1024;

}  // namespace

void Log::Line(std::string_view line) {
    std::string escaped = EscapeForLog(line.substr(0, kMaxLine));
    // Both sizes count: 2000 plain bytes are already cut to 1024 and only line.size() shows it,
    // while 600 backslashes grow to 1200 and only the escaped size does.
    if (escaped.size() > kMaxLine || line.size() > kMaxLine) {
        escaped.resize(std::min(escaped.size(), kMaxLine));
        escaped += "...";
    }
    escaped += '\n';
    {
        std::lock_guard lock(mutex_);
        if (closing_ || lines_.size() >= capacity_) {
            ++dropped_;
            return;
        }
        lines_.push_back(std::move(escaped));
    }
    ready_.notify_one();
}

bool Log::Close(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    closing_ = true;
    ready_.notify_one();
    const bool finished =
        drained_.wait_for(lock, grace, [&] { return lines_.empty() && !writing_; });
    lock.unlock();
    if (finished) {
        writer_.join();
    } else {
        // Stuck in a write that may never return; the process ends without it.
        writer_.detach();
    }
    return finished;
}

void Log::Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] { return closing_ || !lines_.empty() || dropped_ > 0; });
        if (lines_.empty() && dropped_ > 0) {
            // Told once the sink takes lines again, so the gap shows where it was.
            lines_.push_back("rowcraft-harbour: " + std::to_string(dropped_) +
                             " log lines dropped while the log did not drain\n");
            dropped_ = 0;
        }
        if (lines_.empty()) {
            drained_.notify_all();
            if (closing_) {
                return;
            }
            continue;
        }
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        writing_ = true;
        lock.unlock();
        std::string_view rest = line;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd_, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // An error other than an interrupt gives up the rest of this line, and the writer goes
            // on to the next.
            if (written <= 0) {
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        lock.lock();
        writing_ = false;
    }
}

}  // namespace harbour
