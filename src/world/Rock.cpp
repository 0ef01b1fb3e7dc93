// Placeholder until rocks land.
#include "world/Rock.h"
double g_rockCountdown = 0.0;
CRock::CRock(double px, double py) : CChar(px, py) {}
void CRock::Update() {}
void CRock::Draw() {}
void CRock::OnCollide(CObject*) {}
void SpawnRocks() {}
