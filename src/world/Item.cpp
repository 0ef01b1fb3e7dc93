#include "world/Item.h"

#include <algorithm>
#include <cmath>

#include "assets/Images.h"
#include "base/Units.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "world/Camera.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

constexpr std::int32_t kOldTypeOffset = 1000;  // items of an earlier save generation
constexpr int kSharedGlowOpacity = 150;
constexpr double kSharedGlowScale = 0.9;

}  // namespace

CItem::CItem(double px, double py, std::int32_t itemType, std::int32_t itemAge) : type(itemType) {
    x = px;
    y = py;
    age = itemAge;
    category = kCategoryItem;
    old = 0;
    value = SoulValueAtBirth(x);
    if (type >= kOldTypeOffset) {
        type -= kOldTypeOffset;
        old = 1;
    }
    if (type == 0) {
        tintR = 160, tintG = 255, tintB = 255;
    } else if (type == 1) {
        tintR = 255, tintG = 140, tintB = 140;
    }
}

SoulOwner OwnerOf(const CObject& object) {
    if (object.category != kCategoryItem) {
        return SoulOwner::NotASoul;
    }
    return static_cast<const CItem&>(object).shared != 0 ? SoulOwner::Shared : SoulOwner::Ours;
}

double SoulValueAtBirth(double px) {
    return px * kMetresPerPixel / 500.0 + 1.0;
}

double ItemCloseness(double boatY, double itemY) {
    return std::max(96.0 - std::max(std::abs(boatY - itemY) - 32.0, 0.0), 0.0) / 96.0;
}

void CItem::Update() {
    CPlayer* boat = g_world.player;
    if (boat == nullptr) {
        return;
    }
    // Passed in its last move; a boat at rest or going backwards never passes (BoatPassRange in
    // world/World.h makes the same sum).
    if (!(boat->x >= x && x > boat->x - boat->vx)) {
        return;
    }
    double f = 1.0 + 0.15 * ItemCloseness(boat->y, y);
    if (old == 1) {
        f *= 0.25;
    }
    boat->ReceiveBonus(type, value * f);
    // Each pass moves the value 7 % of the way to its target, and a little beyond.
    value += std::max((x * kMetresPerPixel / 200.0 + 2.0 - value) * 0.07, 0.0) + 0.001;
}

void CItem::Draw() {
    if (!MayShowOnScreen(x, y)) {
        return;  // most souls lie far off screen
    }
    const double bob = std::cos(Age() * 0.1) * 3.0;
    const auto screenX = static_cast<float>(x - g_world.view.cameraX);
    const auto screenY = static_cast<float>(y + bob - g_world.view.cameraY);
    double soulScale = 0.5;
    if (old == 0) {
        kit::DrawImageCentred(static_cast<float>(x - 3.0 - g_world.view.cameraX),
                              static_cast<float>(y + 3.0 - g_world.view.cameraY), 1.0, 0.0,
                              GetImage("sizumi"), true, false);
        soulScale = 1.0;
    }
    if (shared != 0) {
        // Another player's soul wears a gold glow round its own colour, so that it tells apart
        // from one's own old souls and still shows whether it gives speed or health.
        kit::SetBlend(kit::Blend::Alpha, kSharedGlowOpacity);
        kit::SetBrightness(255, 210, 80);
        kit::DrawImageCentred(screenX, screenY, kSharedGlowScale, 0.0, GetImage("soul01"), true,
                              false);
        kit::SetBlend(kit::Blend::None, 255);
    }
    kit::SetBrightness(tintR, tintG, tintB);
    kit::DrawImageCentred(screenX, screenY, soulScale, 0.0, GetImage("soul01"), true, false);
    kit::SetBrightness(255, 255, 255);
}
