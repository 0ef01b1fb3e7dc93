// Placeholder until the boat lands.
#include "world/Player.h"
CPlayer::CPlayer() { side = 1; y = 400.0; hitW = hitH = 8.0; }
void CPlayer::Update() { CObject::Update(); }
void CPlayer::Draw() { CObject::Draw(); }
void CPlayer::OnDeath() {}
std::int32_t CPlayer::TakeDamage(double d, double i) { return CChar::TakeDamage(d, i); }
void CPlayer::ReceiveBonus(std::int32_t, double) {}
