// The number of hit points a hit took, rising over its character. Later hits on the same
// character soon after are added into the number already showing.
#pragma once
#include <cstdint>
#include <vector>

#include "world/Particle.h"

class CPopDamage : public CParticle {
public:
    // Either joins the pop-up list as a fresh number or, when a recent number for the same
    // target is still showing, adds into that one and retires at once. Hand it to AddPopDamage
    // either way.
    CPopDamage(CObject* target, std::int32_t amount);

    void Update() override;
    void Draw() override;

    std::int32_t amount = 0;
    CObject* target = nullptr;  // non-owning; dropped for good once the target is retired
};

// The drawn size of a number: amount * 7 / 1000 + 1, at most 8.
double PopDamageScale(std::int32_t amount);
