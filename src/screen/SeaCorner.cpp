#include "screen/SeaCorner.h"

#include <cstdint>

#include "assets/Fonts.h"
#include "base/Frame.h"
#include "kit/Draw.h"
#include "seaclient/SharedSeas.h"
#include "world/Camera.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

const kit::Color kSharedGold = kit::GetColor(255, 215, 120);  // the glow of shared souls
constexpr std::int32_t kRecountPasses = 30;

}  // namespace

std::string SharedSeasCornerText(std::size_t ahead) {
    return "Shared seas: " + std::to_string(ahead) + (ahead == 1 ? " soul" : " souls") +
           " of other players ahead";
}

// The bottom left corner is the unsaved line's. Counted twice a second, not every pass: a
// player reads it far more slowly, and the count walks the souls ahead.
void DrawSharedSeasCorner() {
    if (ActiveHarbour() == nullptr) {
        return;
    }
    // Only a shown number, not the game's state: a reset needs nothing from it.
    static std::size_t ahead = 0;
    static std::int32_t countedAt = -1;
    if (countedAt < 0 || g_frameCount - countedAt >= kRecountPasses || g_frameCount < countedAt) {
        ahead =
            CountSharedSoulsFrom(g_world.player != nullptr ? g_world.player->x : CameraCentreX());
        countedAt = g_frameCount;
    }
    DrawAlignedText(g_screenWidth - 10, g_screenHeight - 20, kSharedGold, g_fonts[0], 1, 1.0, 1.0,
                    SharedSeasCornerText(ahead));
}
