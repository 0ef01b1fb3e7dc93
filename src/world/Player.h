// The boat: sails right on its draining power, steered up and down.
#pragma once
#include <cstdint>

#include "world/Char.h"

class CPlayer : public CChar {
public:
    CPlayer();

    void Update() override;
    void Draw() override;
    void OnDeath() override;
    std::int32_t TakeDamage(double damage, double impact) override;
    void ReceiveBonus(std::int32_t type, double amount) override;

    double maxVy = 4.5;
    std::int32_t graceTimer = 300;
    std::int32_t speedupTimer = 0;
};
