// Placeholder until the scenery lands.
#include "world/Scenery.h"
void DrawScenery() {}
