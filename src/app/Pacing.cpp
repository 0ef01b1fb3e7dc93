#include "app/Pacing.h"

#include <cmath>

#include "app/Game.h"
#include "kit/Clock.h"

std::int32_t g_cycleFrame = 0;
std::int32_t g_cycleStart = 0;
std::int32_t g_lastFrameTime = 0;

namespace {

constexpr int kFramesPerCycle = 60;
constexpr int kCycleMs = 1000;
constexpr int kMaxLateFrames = 6;

// Milliseconds from `from` to `to` on the 31-bit clock, so that a clock wrapping to 0 after
// 24.8 days reads as a small step instead of a wait of weeks.
std::int32_t ElapsedMs(std::int32_t from, std::int32_t to) {
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from)) & 0x7FFFFFFFu);
}

// Milliseconds from the cycle start to the end of pass n (1..60) of the cycle.
std::int32_t SlotMs(std::int32_t n) {
    if (n == 0) {
        return kCycleMs;  // the last pass of the cycle
    }
    return static_cast<std::int32_t>(std::ceil(n * 1000.0 / 60.0));
}

void SleepUntilSlot(std::int32_t wait) {
    const std::int32_t start = kit::GetNowMs();
    while (ElapsedMs(start, kit::GetNowMs()) < wait) {
        kit::SleepMs(1);
    }
}

void CountLateness(std::int32_t wait) {
    if (wait < -1) {
        ++g_lateFrames;
        if (g_lateFrames > kMaxLateFrames) {
            g_lateFrames = 0;  // every seventh pass is drawn however late it is
        }
    } else {
        g_lateFrames = 0;
    }
}

}  // namespace

void WaitNextFrame() {
    if (g_cycleFrame == 0 && g_lastFrameTime == 0) {
        g_lateFrames = 0;  // the very first call has no slot to wait for
    } else {
        const std::int32_t wait = SlotMs(g_cycleFrame) - ElapsedMs(g_cycleStart, kit::GetNowMs());
        if (wait > 0) {
            SleepUntilSlot(wait);
        }
        CountLateness(wait);
    }
    const std::int32_t now = kit::GetNowMs();
    if (g_cycleFrame == 0) {
        g_cycleStart = now;
    }
    g_lastFrameTime = now;
    g_cycleFrame = (g_cycleFrame + 1) % kFramesPerCycle;
}

void ResetPacing() {
    g_cycleFrame = 0;
    g_cycleStart = 0;
    g_lastFrameTime = 0;
    g_lateFrames = 0;
}
