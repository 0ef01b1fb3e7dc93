// The boat: sails right on its draining power, steered up and down.
#pragma once
#include <cstdint>

#include "world/Char.h"

class CPlayer : public CChar {
public:
    // Starts at the world's start point with a random y offset and a random share of its power
    // (two draws, in that order), and starts the background music.
    CPlayer();

    void Update() override;
    void Draw() override;
    void OnDeath() override;
    std::int32_t TakeDamage(double damage, double impact) override;
    void ReceiveBonus(std::int32_t type, double amount) override;

    double maxVy = 4.5;
    std::int32_t graceTimer = 300;
    std::int32_t speedupTimer = 0;

private:
    void Steer();
    void TurnAtSeaEdges();
    void DrivePower();
    void PlaceCamera() const;
    void StopWhenSpent();
    void Regenerate();
};

// Bonus type codes handed out by souls.
constexpr std::int32_t kBonusSpeed = 0;
constexpr std::int32_t kBonusHealth = 1;
