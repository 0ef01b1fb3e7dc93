// The diagnostic log: silent unless ROWCRAFT_LOG is set.
#include "kit/Log.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

void LogLine(const std::string& line) {
    const char* enabled = std::getenv("ROWCRAFT_LOG");
    if (enabled == nullptr || enabled[0] == '\0') {
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace kit
