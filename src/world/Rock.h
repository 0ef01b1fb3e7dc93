// Rocks: scattered ahead of the boat, they hurt it once and break up.
#pragma once

#include "world/Char.h"

class CRock : public CChar {
public:
    CRock(double x, double y);

    void Update() override;  // rocks do not move; they are cleared once far off either side
    void Draw() override;
    void OnCollide(CObject* other) override;
};

// World pixels the boat still has to travel before the next rock; carried across boats.
extern double& g_rockCountdown;  // part of the world's state
// Once per frame, before UpdateObjects.
void SpawnRocks();
