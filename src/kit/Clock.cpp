/*
 * GetNowMs and SleepMs check one flag in the shared kit state to pick SDL or a test counter kept
 * there. Switching the flag leaves that counter and the sleep tally as they were; SetTestClock
 * gives the counter a starting value.
 */
#include "kit/Clock.h"

#include <SDL.h>

#include <cstdint>

#include "kit/KitState.h"
#include "kit/TestHooks.h"

namespace kit {
namespace {

// Readings are kept to 31 bits so that they always fit a non-negative int.
constexpr std::uint64_t kClockMask = 0x7FFFFFFF;

// Past 2147483647 ms, about 24.8 days, readings start again at 0, so a later reading can be the
// smaller one.
int Masked(std::uint64_t ms) {
    return static_cast<int>(ms & kClockMask);
}

}  // namespace

int GetNowMs() {
    return Masked(detail::g_kit.hooks.useTestClock ? detail::g_kit.hooks.testClockMs
                                                   : SDL_GetTicks64());
}

void SleepMs(int ms) {
    if (ms <= 0) {
        return;
    }
    if (detail::g_kit.hooks.useTestClock) {
        detail::g_kit.hooks.testClockMs += static_cast<std::uint64_t>(ms);
        ++detail::g_kit.hooks.testClockSleeps;
        return;
    }
    SDL_Delay(static_cast<Uint32>(ms));
}

void UseTestClock(bool enabled) {
    detail::g_kit.hooks.useTestClock = enabled;
}

void SetTestClock(int ms) {
    detail::g_kit.hooks.testClockMs = static_cast<std::uint64_t>(ms) & kClockMask;
}

void AdvanceTestClock(int ms) {
    if (ms > 0) {
        detail::g_kit.hooks.testClockMs += static_cast<std::uint64_t>(ms);
    }
}

}  // namespace kit

namespace kit {

int TestClockSleeps() {
    return detail::g_kit.hooks.testClockSleeps;
}

}  // namespace kit
