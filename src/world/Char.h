// Objects with hit points that can be damaged: the boat and the rocks.
#pragma once
#include <cstdint>

#include "world/Object.h"

class CChar : public CObject {
public:
    CChar();
    CChar(double x, double y);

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
