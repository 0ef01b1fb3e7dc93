#include "world/Scenery.h"

#include <cmath>

#include "assets/Images.h"
#include "base/Frame.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "world/Camera.h"
#include "world/WorldState.h"

namespace {

// An image whose size cannot be read still takes this much room, so the other rows keep
// their layout.
constexpr int kMissingImageSize = 128;

struct Tile {
    int image;
    int w;
    int h;
};

Tile LookUpTile(const std::string& name) {
    Tile tile{GetBackground(name), kMissingImageSize, kMissingImageSize};
    int w = 0;
    int h = 0;
    if (kit::GetImageSize(tile.image, &w, &h) != -1 && w > 0 && h > 0) {
        tile.w = w;
        tile.h = h;
    }
    return tile;
}

// One row of tiles across the screen, starting within one tile width left of x.
void DrawRow(const Tile& tile, float x, float y) {
    float x0 = static_cast<float>(std::fmod(x, static_cast<float>(-tile.w)));
    // A remainder that comes out positive would leave the screen's left edge bare.
    if (x0 > 0.0f) {
        x0 -= static_cast<float>(tile.w);
    }
    const int count = g_screenWidth / tile.w + 2;
    for (int i = 0; i < count; ++i) {
        kit::DrawImageF(x0 + static_cast<float>(i * tile.w), y, tile.image, true);
    }
}

}  // namespace

// Rows are placed in single precision on purpose: far out at sea they advance in coarse steps.
void DrawScenery() {
    const int half = g_screenWidth / 2;
    const int height = g_screenHeight;
    const double camX = g_world.view.cameraX;
    const double camY = g_world.view.cameraY;
    const double frame = g_frameCount;

    kit::SetSampling(kit::Sampling::Bilinear);
    const Tile cloud = LookUpTile("cloud01");
    const Tile surface = LookUpTile("surface01");

    kit::SetBlend(kit::Blend::None, 255);
    kit::DrawBox(0, 0, g_screenWidth, height, kit::GetColor(60, 180, 255));

    const float cloudX = static_cast<float>((-half - camX - frame * 1.9) * 0.07) + half - cloud.w;
    DrawRow(cloud, cloudX, -100.0f);

    kit::SetBlend(kit::Blend::Alpha, 120);
    DrawRow(surface, static_cast<float>((-half - camX) * 0.4) + half - surface.w,
            static_cast<float>((-600 - camY - 256) * 0.4) + height - surface.h);

    kit::SetBlend(kit::Blend::Alpha, 180);
    DrawRow(surface, static_cast<float>((-half - camX) * 0.7) + half - surface.w,
            static_cast<float>((-350 - camY - 128) * 0.7) + height - surface.h);

    kit::SetBlend(kit::Blend::None, 255);
    DrawRow(surface, static_cast<float>(-half - camX) + half - surface.w,
            static_cast<float>(-300 - camY) + height - surface.h);

    kit::DrawBox(0, g_world.view.seaTop, g_screenWidth, height, kit::GetColor(50, 70, 220));
    kit::SetSampling(kit::Sampling::Nearest);
}
