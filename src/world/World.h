// The lists that own every world object, and the three passes the frame runs over them.
#pragma once
#include <vector>

#include "world/Object.h"

class CPlayer;

extern std::vector<CObject*> g_objectList;
extern std::vector<CObject*> g_newObjects;
extern std::vector<CObject*> g_popDamageList;
extern std::vector<CObject*> g_newPopDamages;
extern CPlayer* g_player;

CObject* AddObject(CObject* object);
CObject* AddPopDamage(CObject* object);
void UpdateObjects();
void CollideObjects();
void DrawObjects();

// Deletes every object and empties the lists (tests and replays start from a clean world).
void ClearWorld();
