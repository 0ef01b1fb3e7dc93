#include "world/Char.h"

#include <cmath>
#include <limits>

#include "audio/Sounds.h"
#include "base/Random.h"
#include "base/Saturate.h"
#include "world/PopDamage.h"
#include "world/World.h"

CChar::CChar() {
    category = kCategoryChar;
}

CChar::CChar(double px, double py) : CChar() {
    x = px;
    y = py;
}

std::int32_t RollDamage(double damage, double r1, double r2) {
    const std::int32_t n = FloorToInt(damage * (1.0 + 0.2 * r2 * r1));
    return n < 1 ? 1 : n;
}

std::int32_t CChar::TakeDamage(double damage, double /*impact*/) {
    const double r1 = RandomRange(-1.0, 1.0);
    const double r2 = RandomUnit();
    const std::int32_t n = RollDamage(damage, r1, r2);
    hp = SaturatingSub(hp, n);  // hit points far below zero stop at the end of their range
    // The number goes up before anything else, so even a fatal hit shows it.
    AddPopDamage(new CPopDamage(this, n));
    PlaySound(side == 1 ? "damage_mid" : "ballhit", x, y, 0.0, 1.0, 1.0);
    if (hp <= 0) {
        PlaySound("bomb01", x, y, 0.0, 1.0, 1.0);
        Retire();
    }
    return n;
}
