#include "records/PLStats.h"

#include "records/SaveFiles.h"
#include "world/Player.h"
#include "world/RecordSource.h"
#include "world/World.h"
#include "world/WorldState.h"

CPLStats* g_stats = nullptr;

namespace {

// Wiring set by the layer that draws the HUD; none draws nothing.
HudDrawer g_hudDrawer = nullptr;

// The world tells of each object it deletes, so nothing reads freed statistics.
void ForgetStats(CObject* object) {
    if (static_cast<CObject*>(g_stats) == object) {
        g_stats = nullptr;
    }
}

// The record the boats' bonuses grow with: the game's statistics object's, while there is one.
double StatsRecord() {
    return g_stats != nullptr ? g_stats->record : 0.0;
}

}  // namespace

CPLStats::CPLStats() {
    maxDistance = 0.0;
    record = 0.0;
    distance = 0.0;
    speed = 0.0;
    maxSpeed = 1.0;
    hp = 0;
    maxHp = 0;
    LoadStats(*this);
    LendRecord(StatsRecord);
    WatchDeletions(ForgetStats);
}

// Runs first in the world list, so it sees the boat as the previous frame left it.
void CPLStats::Update() {
    CPlayer* boat = g_world.player;
    if (boat != nullptr && boat->dying == 0) {
        distance = boat->x;
        speed = boat->GetSpeed();
        maxSpeed = boat->GetMaxSpeed();
        hp = boat->GetHP();
        maxHp = boat->GetMaxHP();
        return;
    }
    // The strict comparisons make the record save happen once per lost boat.
    if (distance > maxDistance) {
        maxDistance = distance;
        if (distance > record) {
            record = distance;
            SaveStats(*this);
        }
    }
    if (boat != nullptr) {
        speed = boat->GetSpeed();
        hp = boat->GetHP();
    }
    if (speed < 1.0) {
        speed = 0.0;
    }
    if (hp < 0) {
        hp = 0;
    }
}

void CPLStats::Draw() {
    if (g_hudDrawer != nullptr) {
        g_hudDrawer(*this);
    }
}

void LendHudDrawer(HudDrawer drawer) {
    g_hudDrawer = drawer;
}

void LoadStats(CPLStats& stats) {
    if (const std::optional<double> record = LoadRecord()) {
        stats.record = *record;
    }
}

void SaveStats(const CPLStats& stats) {
    SaveRecord(stats.record);
}

bool CPLStats::UnsavedRecord(double* newRecord) const {
    const CPlayer* boat = g_world.player;
    if ((boat != nullptr && boat->dying == 0) || distance <= maxDistance || distance <= record) {
        return false;
    }
    *newRecord = distance;
    return true;
}
