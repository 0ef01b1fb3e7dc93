// The diagnostic log: silent unless ROWCRAFT_LOG is set.
#include "kit/Log.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "kit/SdlFailure.h"

namespace kit {

void LogLine(const std::string& line) {
    const char* enabled = std::getenv("ROWCRAFT_LOG");
    if (enabled == nullptr || enabled[0] == '\0') {
        return;
    }
    // Callers may end a line with its own line end; the log adds exactly one.
    const bool ended = !line.empty() && line.back() == '\n';
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size() - (ended ? 1 : 0)), line.c_str());
}

void detail::LogSdlFailure(const char* call) {
    LogLine(std::string(call) + " failed: " + SDL_GetError());
}

}  // namespace kit
