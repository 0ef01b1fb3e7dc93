// Placeholder until the HUD lands.
#include "records/Hud.h"
#include "records/PLStats.h"
void CPLStats::Draw() {}
std::string DistanceText(double) { return {}; }
