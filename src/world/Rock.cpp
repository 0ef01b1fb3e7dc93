#include "world/Rock.h"

#include <cmath>

#include "assets/Images.h"
#include "base/Random.h"
#include "base/Units.h"
#include "kit/Image.h"
#include "world/Camera.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

constexpr double kSpawnFromX = 800.0;
constexpr double kDenseFromX = 8000.0;  // rocks come closer together past 500 m
// Far beyond what any sane speed brings (about 3 at speed 100); it keeps a wild speed from a
// damaged save from hanging the frame or poisoning the countdown for every later boat.
constexpr int kMaxRocksPerFrame = 64;

// A rock's blow grows with its distance from the start and with the boat's speed.
double RockImpact(double rockX) {
    return rockX * kMetresPerPixel / 500.0 + 4.5;
}

double RockDamage(double rockX, double boatSpeed) {
    return boatSpeed * 0.25 + 35.0 + rockX * kMetresPerPixel / 100.0;
}

}  // namespace

CRock::CRock(double px, double py) : CChar(px, py) {
    hitW = 32.0;
    hitH = 32.0;
}

void CRock::Update() {
    if (x >= g_world.view.cameraX + 1600.0) {
        Retire();
    }
    if (x <= g_world.view.cameraX - 64.0) {
        Retire();
    }
}

void CRock::Draw() {
    if (!MayShowOnScreen(x, y)) {
        return;
    }
    kit::DrawImageCentred(static_cast<float>(x - g_world.view.cameraX),
                          static_cast<float>(y - g_world.view.cameraY), 1.0, 0.0, GetImage("rock"),
                          true, false);
}

void CRock::OnCollide(CObject* other) {
    if (other->side != 1) {
        return;
    }
    other->TakeDamage(RockDamage(x, other->GetSpeed()), RockImpact(x));
    Retire();  // a rock hits once
}

void SpawnRocks() {
    // A retired boat that is not yet deleted still brings rocks.
    if (g_world.player == nullptr || g_world.player->x < kSpawnFromX) {
        return;
    }
    if (!std::isfinite(g_world.player->vx)) {
        return;
    }
    g_world.rockCountdown -= g_world.player->vx;
    for (int spawned = 0; g_world.rockCountdown < 0.0; ++spawned) {
        if (spawned == kMaxRocksPerFrame) {
            g_world.rockCountdown = 0.0;
            break;
        }
        const double rockY = RandomUnit() * 550.0 + 250.0;
        const double rockX = g_world.player->x + RandomUnit() * 500.0 + 1000.0;
        AddObject(new CRock(rockX, rockY));
        if (g_world.player->x >= kDenseFromX) {
            g_world.rockCountdown += RandomUnit() * 24.0 + 34.0;
        } else {
            g_world.rockCountdown += RandomUnit() * 48.0 + 48.0;
        }
    }
}
