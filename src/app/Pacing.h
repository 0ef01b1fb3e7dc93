// Holds the frame loop to 60 passes a second on a schedule re-anchored every second, and
// counts consecutive late passes in g_lateFrames. Only pacing writes its state: the names below
// are read-only views of it.
#pragma once
#include <cstdint>

extern const std::int32_t& g_cycleFrame;
extern const std::int32_t& g_cycleStart;
extern const std::int32_t& g_lastFrameTime;
// Consecutive late passes; a late pass skips its picture, but every seventh is drawn anyway.
extern const std::int32_t& g_lateFrames;

void WaitNextFrame();
// True unless the pass before this one ended late.
bool PacingDrawsThisPass();
void ResetPacing();  // back to the state at load (tests)
// Starts a fresh cycle from now, forgetting lateness: after a pause, the schedule goes on from
// the moment of resuming instead of hurrying to make up the time paused.
void ReanchorPacing();
