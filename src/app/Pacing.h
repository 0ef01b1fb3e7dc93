// Holds the frame loop to 60 passes a second on a schedule re-anchored every second, and
// counts consecutive late passes in g_lateFrames.
#pragma once
#include <cstdint>

extern std::int32_t g_cycleFrame;
extern std::int32_t g_cycleStart;
extern std::int32_t g_lastFrameTime;

void WaitNextFrame();
void ResetPacing();  // back to the state at load (tests)
