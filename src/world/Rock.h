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

// Once per frame, before UpdateObjects.
void SpawnRocks();
