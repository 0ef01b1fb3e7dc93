#include "app/Pacing.h"

#include <algorithm>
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

// How far the long sleeps have lately run past what they asked for, in ms. It grows at once
// and shrinks by a millisecond after a run of sleeps that kept time; past a few milliseconds
// the slot is lost anyway.
constexpr std::int32_t kMaxOversleepAllowanceMs = 4;
constexpr int kSleepsToRelax = 30;
std::int32_t g_oversleepAllowanceMs = 0;
int g_sleepsOnTime = 0;

void NoteOversleep(std::int32_t overMs) {
    if (overMs >= g_oversleepAllowanceMs && overMs > 0) {
        g_oversleepAllowanceMs = std::min(overMs, kMaxOversleepAllowanceMs);
        g_sleepsOnTime = 0;
    } else if (g_oversleepAllowanceMs > 0 && ++g_sleepsOnTime >= kSleepsToRelax) {
        --g_oversleepAllowanceMs;
        g_sleepsOnTime = 0;
    }
}

// Every wake-up keeps the processor out of its deep idle states, so the wait is one long sleep
// to just before the slot, then short steps onto it.
void SleepUntilSlot(std::int32_t wait) {
    const std::int32_t start = kit::GetNowMs();
    const std::int32_t longSleep = wait - 1 - g_oversleepAllowanceMs;
    if (longSleep > 0) {
        kit::SleepMs(longSleep);
        // Readings are whole milliseconds: ending one reading late is no oversleep.
        NoteOversleep(ElapsedMs(start, kit::GetNowMs()) - longSleep - 1);
    }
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
    g_oversleepAllowanceMs = 0;
    g_sleepsOnTime = 0;
}
