#include "kit/Clock.h"

#include <SDL.h>

#include <cstdint>

#include "kit/TestHooks.h"

namespace kit {
namespace {

// Readings are kept to 31 bits so that they always fit a non-negative int.
constexpr std::uint64_t kClockMask = 0x7FFFFFFF;

bool g_useTestClock = false;
std::uint64_t g_testClockMs = 0;
int g_testClockSleeps = 0;

int Masked(std::uint64_t ms) {
    return static_cast<int>(ms & kClockMask);
}

}  // namespace

int GetNowMs() {
    return Masked(g_useTestClock ? g_testClockMs : SDL_GetTicks64());
}

void SleepMs(int ms) {
    if (ms <= 0) {
        return;
    }
    if (g_useTestClock) {
        g_testClockMs += static_cast<std::uint64_t>(ms);
        ++g_testClockSleeps;
        return;
    }
    SDL_Delay(static_cast<Uint32>(ms));
}

void UseTestClock(bool enabled) {
    g_useTestClock = enabled;
}

void SetTestClock(int ms) {
    g_testClockMs = static_cast<std::uint64_t>(ms) & kClockMask;
}

void AdvanceTestClock(int ms) {
    if (ms > 0) {
        g_testClockMs += static_cast<std::uint64_t>(ms);
    }
}

}  // namespace kit

namespace kit {

int TestClockSleeps() {
    return g_testClockSleeps;
}

}  // namespace kit
