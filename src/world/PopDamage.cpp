/*
 * Shows the damage of a hit as a number that floats over its target. The constructor searches
 * g_world.popRegistry for a number on the same target aged 12 or less; if there is one, the new
 * amount goes into it and the new object retires unregistered. Update makes the number jump and
 * carries it along with the target until that retires, and Draw sizes it by the amount.
 */
#include "world/PopDamage.h"

#include <algorithm>
#include <cstdlib>

#include "assets/Fonts.h"
#include "base/NumberText.h"
#include "base/Saturate.h"
#include "world/WorldState.h"
#include "world/WorldText.h"

namespace {

constexpr std::int32_t kMergeAge = 12;
constexpr std::int32_t kLifetime = 40;
constexpr double kDamping = 0.97;
constexpr double kJump = 3.0;
constexpr double kFollow = 0.97;

CPopDamage* FindRecentNumberFor(const CObject* target) {
    for (CPopDamage* entry : g_world.popRegistry) {
        if (entry->age <= kMergeAge && entry->target == target) {
            return entry;
        }
    }
    return nullptr;
}

}  // namespace

CPopDamage::CPopDamage(CObject* hit, std::int32_t hitAmount) : amount(hitAmount), target(hit) {
    x = hit->x;
    y = hit->y;
    category = hit->category;
    side = hit->side;
    if (CPopDamage* recent = FindRecentNumberFor(hit)) {
        recent->x = hit->x;
        recent->y = hit->y;
        recent->vx = 0.0;
        recent->vy = 0.0;
        // The age reset below reopens the merge window and replays the jump, so hits of 30 and
        // then 45 show one number, 75.
        recent->amount = SaturatingAdd(recent->amount, hitAmount);
        recent->age = 0;
        Retire();
        return;
    }
    lifetime = kLifetime;
    dampX = kDamping;
    dampY = kDamping;
    g_world.popRegistry.push_back(this);
}

void CPopDamage::Update() {
    if (age == 1) {
        vy -= kJump;
    }
    CParticle::Update();
    if (target == nullptr) {
        return;
    }
    // A retired target is deleted within three frames, so it is let go of at once.
    if (target->dying != 0) {
        target = nullptr;
        return;
    }
    x += target->vx * kFollow;
    y += target->vy * kFollow;
}

// Grows in a straight line up to the cap: 500 gives 4.5, and 1000 already reaches 8.
double PopDamageScale(std::int32_t amount) {
    return std::min(amount * 7.0 / 1000.0 + 1.0, 8.0);
}

void CPopDamage::Draw() {
    const std::string text = NumberToText(std::abs(amount), 1);
    const double scale = PopDamageScale(amount);
    const kit::Color colour = side == 1 ? kit::GetColor(250, 10, 10) : kit::GetColor(250, 250, 0);
    DrawWorldText(x, y, colour, g_fonts[0], 0, scale, scale, text);
}
