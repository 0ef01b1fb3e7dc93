#include "world/Object.h"

#include "world/Camera.h"
#include "world/World.h"

CObject::~CObject() {
    if (reinterpret_cast<CObject*>(g_player) == this) {
        g_player = nullptr;
    }
}

void CObject::Update() {
    x += vx;
    y += vy;
}

void CObject::Draw() {
    DrawWorldBox(x - hitW / 2, y - hitH / 2, x + hitW / 2, y + hitH / 2,
                 kit::GetColor(255, 255, 255));
}

std::int32_t CObject::TakeDamage(double /*damage*/, double /*impact*/) {
    return 0;
}

void CObject::Retire() {
    if (dying == 0) {
        dying = 1;
        OnDeath();
    }
}
