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
    std::fprintf(stderr, "%s\n", line.c_str());
}

void detail::LogSdlFailure(const char* call) {
    LogLine(std::string(call) + " failed: " + SDL_GetError());
}

}  // namespace kit
