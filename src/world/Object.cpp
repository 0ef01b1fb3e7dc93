#include "world/Object.h"

#include <algorithm>
#include <limits>

#include "world/Camera.h"
#include "world/World.h"
#include "world/WorldState.h"

// The world deletes its objects through DeleteObject, which does the bookkeeping.
CObject::~CObject() = default;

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

std::int32_t CObject::Age() const {
    if (!AgeIsDerived()) {
        return age;
    }
    std::int64_t passes = g_world.passClock.passesStarted - agingFrom;
    if (worldOrder >= g_world.passClock.visiting) {
        --passes;  // the running pass has not come to it yet
    }
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(age + passes, std::numeric_limits<std::int32_t>::max()));
}

void CObject::CountPass() {
    if (!AgeIsDerived() && age < std::numeric_limits<std::int32_t>::max()) {
        ++age;
    }
}

void CObject::StopDerivingAge() {
    age = Age();
    agingFrom = -1;
}

void CObject::Retire() {
    if (dying == 0) {
        dying = 1;
        if (AgeIsDerived()) {
            // A retired object is visited by every update pass again, and its age stops.
            StopDerivingAge();
            ResumeUpdating(this);
        }
        OnDeath();
    }
}
