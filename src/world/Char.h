// Objects with hit points that can be damaged: the boat and the rocks.
#pragma once
#include <cstdint>

#include "world/Object.h"

class CChar : public CObject {
public:
    CChar();
    CChar(double x, double y);

    // Randomised hit-point loss (at least 1, no lower clamp on hp), a pop-up number, the hit
    // sound, and retirement once hp is gone. Returns the hit points deducted.
    std::int32_t TakeDamage(double damage, double impact) override;
    double GetSpeed() override { return vx; }
    double GetMaxSpeed() override { return maxSpeed; }
    std::int32_t GetHP() override { return hp; }
    std::int32_t GetMaxHP() override { return maxHp; }

    std::int32_t hp = 100;
    std::int32_t maxHp = 100;
    double regen = 0.0;
    double power = 6.0;
    double maxSpeed = 16.0;
};

// The hit points a blow of `damage` takes for the draws r1 in [-1, 1] and r2 in [0, 1]:
// floor(damage * (1 + 0.2 * r2 * r1)), never below 1.
std::int32_t RollDamage(double damage, double r1, double r2);
