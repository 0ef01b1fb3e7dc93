/*
 * Maps world points to screen pixels by subtracting the camera position in g_world.view, which
 * CPlayer::PlaceCamera sets as the boat moves, and adds it back to find the screen's centre in the
 * world.
 */
#include "world/Camera.h"

#include <cmath>

#include "base/Frame.h"
#include "world/WorldState.h"

void DrawWorldBox(double x1, double y1, double x2, double y2, kit::Color colour) {
    // Floored before the cast, which alone would round toward zero: -0.5 gives pixel -1, not 0.
    const int sx1 = static_cast<int>(std::floor(x1 - g_world.view.cameraX));
    const int sy1 = static_cast<int>(std::floor(y1 - g_world.view.cameraY));
    const int sx2 = static_cast<int>(std::floor(x2 - g_world.view.cameraX));
    const int sy2 = static_cast<int>(std::floor(y2 - g_world.view.cameraY));
    kit::DrawBox(sx1, sy1, sx2, sy2, colour);
}

bool MayShowOnScreen(double x, double y) {
    const double sx = x - g_world.view.cameraX;
    const double sy = y - g_world.view.cameraY;
    return sx > -kSpriteReach && sx < g_screenWidth + kSpriteReach && sy > -kSpriteReach &&
           sy < g_screenHeight + kSpriteReach;
}

double CameraCentreX() {
    return g_screenWidth / 2 + g_world.view.cameraX;
}

double CameraCentreY() {
    return g_screenHeight / 2 + g_world.view.cameraY;
}
