#include "world/Camera.h"

#include <cmath>

#include "base/Frame.h"

double g_cameraX;
double g_cameraY;
double g_startX;
double g_startY;
std::int32_t g_seaTop;

void InitScenery() {
    g_cameraX = 0.0;
    g_cameraY = 0.0;
    g_startX = 0.0;
    g_startY = 400.0;
    g_seaTop = 250;
}

namespace {
// The sea's geometry is in place before anything else runs.
const bool g_sceneryReady = (InitScenery(), true);
}  // namespace

void DrawWorldBox(double x1, double y1, double x2, double y2, kit::Color colour) {
    const int sx1 = static_cast<int>(std::floor(x1 - g_cameraX));
    const int sy1 = static_cast<int>(std::floor(y1 - g_cameraY));
    const int sx2 = static_cast<int>(std::floor(x2 - g_cameraX));
    const int sy2 = static_cast<int>(std::floor(y2 - g_cameraY));
    kit::DrawBox(sx1, sy1, sx2, sy2, colour);
}

bool MayShowOnScreen(double x, double y) {
    const double sx = x - g_cameraX;
    const double sy = y - g_cameraY;
    return sx > -kSpriteReach && sx < g_screenWidth + kSpriteReach && sy > -kSpriteReach &&
           sy < g_screenHeight + kSpriteReach;
}

double CameraCentreX() {
    return g_screenWidth / 2 + g_cameraX;
}

double CameraCentreY() {
    return g_screenHeight / 2 + g_cameraY;
}
