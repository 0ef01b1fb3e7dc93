/*
 * Times the work part of each frame pass and keeps running totals in memory. A pass calls
 * StepStarted, WorkEnded and Paced in that order, and the wait for the slot falls between the last
 * two, so it is not counted as work. Report turns the totals into averages and shares, and prints
 * nothing when no pass was counted.
 */
#include "app/FrameStats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
// Taken while the program loads, so the first-frame time includes all of start-up.
const Clock::time_point g_processStart = Clock::now();

long long MicrosecondsSinceStart() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_processStart)
        .count();
}

}  // namespace

FrameStats::FrameStats() {
    const char* flag = std::getenv("ROWCRAFT_FRAME_STATS");
    // Only the first character counts: unset, empty, "0" and "01" leave it off, while "1" and "no"
    // turn it on.
    enabled_ = flag != nullptr && *flag != '\0' && *flag != '0';
}

void FrameStats::StepStarted() {
    if (enabled_) {
        stepStartUs_ = MicrosecondsSinceStart();
    }
}

void FrameStats::WorkEnded(bool drawn) {
    if (!enabled_) {
        return;
    }
    const long long now = MicrosecondsSinceStart();
    const long long step = now - stepStartUs_;
    // The -1 from the header marks that no picture was drawn yet, so later drawn passes leave the
    // time alone.
    if (firstFrameUs_ < 0 && drawn) {
        firstFrameUs_ = now;
    }
    ++passes_;
    drawn_ += drawn ? 1 : 0;
    stepTotalUs_ += step;
    stepMaxUs_ = std::max(stepMaxUs_, step);
}

void FrameStats::Paced(bool onSlot) {
    onSlot_ += onSlot ? 1 : 0;
}

void FrameStats::Report() const {
    if (!enabled_ || passes_ == 0) {
        return;
    }
    std::fprintf(stderr,
                 "frame stats: %lld passes, %lld drawn, %.2f %% on their slot, first frame after "
                 "%.1f ms, work per pass %.3f ms on average, %.3f ms at most\n",
                 passes_, drawn_, 100.0 * static_cast<double>(onSlot_) / passes_,
                 firstFrameUs_ / 1000.0, stepTotalUs_ / 1000.0 / passes_, stepMaxUs_ / 1000.0);
}
