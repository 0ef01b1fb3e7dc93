/*
 * Holds the fixed picture size and the resettable frame count.
 */
#include "base/Frame.h"

const std::int32_t g_screenWidth = 800;
const std::int32_t g_screenHeight = 600;
std::int32_t g_frameCount = 0;

void ResetFrameCount() {
    g_frameCount = 0;
}
