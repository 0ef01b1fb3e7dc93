#include "world/WorldText.h"

#include "assets/Fonts.h"
#include "base/Saturate.h"
#include "world/Camera.h"

int DrawWorldText(double x, double y, kit::Color colour, int font, int align, double scaleX,
                  double scaleY, const std::string& text) {
    return DrawAlignedText(TruncateToScreen(x - g_cameraX), TruncateToScreen(y - g_cameraY), colour,
                           font, align, scaleX, scaleY, text);
}
