#include "world/WorldState.h"

#include "world/Camera.h"
#include "world/PopDamage.h"
#include "world/Rock.h"
#include "world/World.h"

WorldState g_world;

// The game's names for the parts of the state.
std::vector<CObject*>& g_objectList = g_world.objectList;
std::vector<CObject*>& g_newObjects = g_world.newObjects;
std::vector<CObject*>& g_popDamageList = g_world.popDamageList;
std::vector<CObject*>& g_newPopDamages = g_world.newPopDamages;
CPlayer*& g_player = g_world.player;
double& g_cameraX = g_world.view.cameraX;
double& g_cameraY = g_world.view.cameraY;
double& g_startX = g_world.view.startX;
double& g_startY = g_world.view.startY;
std::int32_t& g_seaTop = g_world.view.seaTop;
double& g_rockCountdown = g_world.rockCountdown;
WorldPassClock& g_worldPassClock = g_world.passClock;
std::vector<CPopDamage*>& g_popRegistry = g_world.popRegistry;
