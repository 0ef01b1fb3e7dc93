// The database's messages and notices come in several lines, with a tab before each detail; the
// log holds one line a message, so they are joined here before they reach it.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace harbour {

// Line breaks and the blanks around them become one space, the blanks at either end go, and any
// other control character is shown as \xNN.
inline std::string OneLine(std::string_view text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !line.empty()) {
            line.push_back(' ');
        }
        blank = false;
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line.append(escaped);
        } else {
            line.push_back(c);
        }
    }
    return line;
}

}  // namespace harbour
