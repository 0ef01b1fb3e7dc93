#include "app/Pacing.h"

#include <algorithm>
#include <cmath>

#include "kit/Clock.h"
#include "kit/Host.h"

namespace {

// Everything the schedule remembers between passes; a reset builds a fresh one.
struct PacingState {
    std::int32_t cycleFrame = 0;
    std::int32_t cycleStart = 0;
    std::int32_t lastFrameTime = 0;
    std::int32_t lateFrames = 0;
    // How far the long sleeps have lately run past what they asked for, in ms. It grows at once
    // and shrinks by a millisecond after a run of sleeps that kept time; past a few milliseconds
    // the slot is lost anyway.
    std::int32_t oversleepAllowanceMs = 0;
    int sleepsOnTime = 0;
};
PacingState g_pacing;

}  // namespace

const std::int32_t& g_cycleFrame = g_pacing.cycleFrame;
const std::int32_t& g_cycleStart = g_pacing.cycleStart;
const std::int32_t& g_lastFrameTime = g_pacing.lastFrameTime;
const std::int32_t& g_lateFrames = g_pacing.lateFrames;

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

constexpr std::int32_t kMaxOversleepAllowanceMs = 4;
constexpr int kSleepsToRelax = 30;

void NoteOversleep(std::int32_t overMs) {
    if (overMs >= g_pacing.oversleepAllowanceMs && overMs > 0) {
        g_pacing.oversleepAllowanceMs = std::min(overMs, kMaxOversleepAllowanceMs);
        g_pacing.sleepsOnTime = 0;
    } else if (g_pacing.oversleepAllowanceMs > 0 && ++g_pacing.sleepsOnTime >= kSleepsToRelax) {
        --g_pacing.oversleepAllowanceMs;
        g_pacing.sleepsOnTime = 0;
    }
}

// Every wake-up keeps the processor out of its deep idle states, so the wait is one long sleep
// to just before the slot, then short steps onto it.
void SleepUntilSlot(std::int32_t wait) {
    const std::int32_t start = kit::GetNowMs();
    const std::int32_t longSleep = wait - 1 - g_pacing.oversleepAllowanceMs;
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
        ++g_pacing.lateFrames;
        if (g_pacing.lateFrames > kMaxLateFrames) {
            g_pacing.lateFrames = 0;  // every seventh pass is drawn however late it is
        }
    } else {
        g_pacing.lateFrames = 0;
    }
}

}  // namespace

void WaitNextFrame() {
    if (kit::HostPacesFrames()) {
        // The host's frames call the passes on their slots; a pass only notes when it ended.
        g_pacing.lastFrameTime = kit::GetNowMs();
        g_pacing.lateFrames = 0;
        return;
    }
    if (g_pacing.cycleFrame == 0 && g_pacing.lastFrameTime == 0) {
        g_pacing.lateFrames = 0;  // the very first call has no slot to wait for
    } else {
        const std::int32_t wait =
            SlotMs(g_pacing.cycleFrame) - ElapsedMs(g_pacing.cycleStart, kit::GetNowMs());
        if (wait > 0) {
            SleepUntilSlot(wait);
        }
        CountLateness(wait);
    }
    const std::int32_t now = kit::GetNowMs();
    if (g_pacing.cycleFrame == 0) {
        g_pacing.cycleStart = now;
    }
    g_pacing.lastFrameTime = now;
    g_pacing.cycleFrame = (g_pacing.cycleFrame + 1) % kFramesPerCycle;
}

void ResetPacing() {
    g_pacing = PacingState{};
}

void ReanchorPacing() {
    if (g_pacing.cycleFrame == 0 && g_pacing.lastFrameTime == 0) {
        return;  // nothing scheduled yet: the first pass anchors the cycle itself
    }
    const std::int32_t now = kit::GetNowMs();
    g_pacing.cycleStart = now;
    g_pacing.lastFrameTime = now;
    g_pacing.cycleFrame = 1;  // the next pass ends one slot from now
    g_pacing.lateFrames = 0;
}

bool PacingDrawsThisPass() {
    if (kit::HostPacesFrames()) {
        return kit::IsLastPassOfFrame();  // passes that catch up draw nothing
    }
    return g_pacing.lateFrames <= 0;
}
