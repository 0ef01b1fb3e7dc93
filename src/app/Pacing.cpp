// Placeholder until pacing lands.
#include "app/Pacing.h"
std::int32_t g_cycleFrame = 0;
std::int32_t g_cycleStart = 0;
std::int32_t g_lastFrameTime = 0;
void WaitNextFrame() {}
void ResetPacing() {}
