// What a harbour started by a test says on stderr, read without a regular expression engine.
#pragma once
#include <charconv>
#include <string_view>

namespace test {

// The port of "listening on 127.0.0.1:PORT" once the whole line is there, else 0.
inline int ListeningPort(std::string_view log) {
    constexpr std::string_view kSaid = "listening on 127.0.0.1:";
    const auto at = log.find(kSaid);
    if (at == std::string_view::npos) {
        return 0;
    }
    const char* first = log.data() + at + kSaid.size();
    const char* last = log.data() + log.size();
    int port = 0;
    const auto [end, error] = std::from_chars(first, last, port);
    // A line still being written may hold only the port's first digits.
    const bool whole = error == std::errc() && end != first && end != last && *end == '\n';
    return whole ? port : 0;
}

}  // namespace test
