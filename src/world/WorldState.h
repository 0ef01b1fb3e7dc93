// Everything on the sea that changes while the game runs, in one value: the object lists, the
// boat, the camera and the sea's geometry, the rock spawner, the pass clock, the pop-up registry
// and the index. ResetWorld deletes the objects and puts a fresh value in its place, so a reset
// cannot miss a field. The game's own names (g_objectList, g_player, g_cameraX, ...) stay as
// references to the members, declared where the game has always declared them.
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
    double rockCountdown = 0.0;
    WorldPassClock passClock;
    std::vector<CPopDamage*> popRegistry;  // non-owning
    WorldIndex index;
};

extern WorldState g_world;
