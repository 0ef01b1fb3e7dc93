// Everything on the sea that changes while the game runs, in one value: the object lists, the
// boat, the camera and the sea's geometry, the rock spawner, the pass clock, the pop-up registry
// and the index. ResetWorld deletes the objects and puts a fresh value in its place, so a reset
// cannot miss a field. Each piece has this one name (the boat is g_world.player, the camera
// g_world.view.cameraX, ...): a second name beside it could be read or reset apart from the value
// it belongs to.
#pragma once
#include <cstdint>
#include <vector>

#include "world/Object.h"
#include "world/WorldIndex.h"

class CPlayer;
class CPopDamage;

// Where the camera looks and where the sea begins, as at program start.
struct SeaView {
    double cameraX = 0.0;
    double cameraY = 0.0;
    double startX = 0.0;
    double startY = 400.0;
    std::int32_t seaTop = 250;
};

struct WorldState {
    // The lists own their objects; arrivals wait in the new lists until the next update pass.
    std::vector<CObject*> objectList;
    std::vector<CObject*> newObjects;
    std::vector<CObject*> popDamageList;
    std::vector<CObject*> newPopDamages;
    CPlayer* player = nullptr;  // non-owning: the boat lives in objectList
    SeaView view;
    // World pixels the boat still has to travel before the next rock; carried across boats.
    double rockCountdown = 0.0;
    WorldPassClock passClock;
    // The numbers that may still absorb later hits, in order of creation; non-owning.
    std::vector<CPopDamage*> popRegistry;
    WorldIndex index;
};

extern WorldState g_world;
