// The run's numbers: the current distance, the best since start-up, the all-time record, and
// copies of the boat's speed and hit points for the HUD, which is its Draw.
#pragma once
#include <cstdint>

#include "world/Object.h"

class CPLStats : public CObject {
public:
    // Reads the record from the statistics file. Its deletion is the world's: the deletion step
    // clears g_stats, and the lent record is read through g_stats.
    CPLStats();

    void Update() override;
    void Draw() override;  // the HUD, as lent
    // It sits at the origin and ignores touches.
    bool RespondsToCollision() const override { return false; }
    bool IsFixed() const override { return true; }
    // The record a boat that has ended has just beaten, which the next Update would save; false
    // when there is none waiting.
    bool UnsavedRecord(double* newRecord) const;

    double maxDistance = 0.0;
    double record = 0.0;
    double distance = 0.0;
    double speed = 0.0;
    double maxSpeed = 1.0;
    std::int32_t hp = 0;
    std::int32_t maxHp = 0;
};

extern CPLStats* g_stats;

// The statistics file's side of the numbers: the record read into `stats`, and written from it.
void LoadStats(CPLStats& stats);
void SaveStats(const CPLStats& stats);

// The HUD is drawn a layer up (screen/Hud.h); the statistics draw what is lent them, or nothing.
using HudDrawer = void (*)(const CPLStats& stats);
// Wiring from the layer above, set once; a reset of the sea leaves it.
void LendHudDrawer(HudDrawer drawer);
