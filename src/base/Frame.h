// The picture every frame is drawn on, and how many frames have passed.
#pragma once
#include <cstdint>

extern const std::int32_t g_screenWidth;   // 800
extern const std::int32_t g_screenHeight;  // 600
extern std::int32_t g_frameCount;
void ResetFrameCount();  // back to 0, as at program start
