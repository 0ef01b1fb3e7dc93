/*
 * Turns a sea position into a screen position by subtracting the camera, then hands both to
 * DrawAlignedText and passes its result back unchanged.
 */
#include "world/WorldText.h"

#include "assets/Fonts.h"
#include "base/Saturate.h"
#include "world/Camera.h"
#include "world/WorldState.h"

int DrawWorldText(double x, double y, kit::Color colour, int font, int align, double scaleX,
                  double scaleY, const std::string& text) {
    return DrawAlignedText(TruncateToScreen(x - g_world.view.cameraX),
                           TruncateToScreen(y - g_world.view.cameraY), colour, font, align, scaleX,
                           scaleY, text);
}
