// The motion of a short-lived effect: damped, accelerated, gone once its lifetime is past.
#pragma once
#include <cstdint>

#include "world/Object.h"

class CParticle : public CObject {
public:
    // Damping, acceleration, move, then retirement on the first update past `lifetime`.
    void Update() override;

    std::int32_t lifetime = 20;
    double accelX = 0.0;
    double accelY = 0.0;
    double dampX = 0.0;
    double dampY = 0.0;

protected:
    CParticle() = default;  // only concrete effects are made
};
