#include "world/Player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/Images.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "base/Random.h"
#include "base/Saturate.h"
#include "base/Units.h"
#include "kit/Image.h"
#include "kit/Input.h"
#include "world/Camera.h"
#include "world/GameOver.h"
#include "world/Item.h"
#include "world/RecordSource.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

constexpr double kEdgeBounce = -0.95;
constexpr std::int32_t kGraceFrames = 300;

bool SteerUpHeld() {
    return IsControlHeld(kit::key::Up, kit::pad::Up);
}

bool SteerDownHeld() {
    return IsControlHeld(kit::key::Down, kit::pad::Down);
}

// Bonuses grow with the all-time record: twice as large at 100 km. A record that is somehow
// negative counts as none rather than poisoning the boat with NaN.
double RecordMultiplier() {
    const double record = std::max(LentRecord(), 0.0);
    return 1.0 + std::sqrt(record * kMetresPerPixel / 100000.0);
}

}  // namespace

CPlayer::CPlayer() {
    side = 1;
    x = g_world.view.startX;
    y = g_world.view.startY;
    hitW = hitH = 8.0;
    hp = maxHp = 50;
    y += RandomUnit() * 200.0 - 100.0;
    maxSpeed = 10.0 / 3.0;
    graceTimer = kGraceFrames;
    speedupTimer = 0;
    power = maxSpeed * RandomRange(0.8, 1.2);
    maxVy = 4.5;
    PlayMusic(2);
}

void CPlayer::Steer() {
    int dir = 0;
    if (SteerUpHeld()) {
        dir -= 1;
    }
    if (SteerDownHeld()) {
        dir += 1;
    }
    vy += (maxVy * dir - vy) / 15.0;
    power -= std::abs(2.0 * dir) / 600.0;
}

// The boat is not held in; it is turned back with a small loss.
void CPlayer::TurnAtSeaEdges() {
    if (vy < 0 && y < g_world.view.seaTop - 10) {
        vy *= kEdgeBounce;
    }
    if (vy > 0 && y > g_screenHeight - 10) {
        vy *= kEdgeBounce;
    }
}

// Power above the maximum decays back; vx follows power; power drains, gently while the grace
// lasts and then faster the more power there is.
void CPlayer::DrivePower() {
    if (power > maxSpeed) {
        power -= (power - maxSpeed) / 15.0;
    }
    vx += (power - vx) / 10.0;
    const double r = std::max((kGraceFrames - graceTimer) / 300.0, 0.0);
    const double a = 0.08333333333333333 / ((maxHp + 400.0) / 500.0);
    const double b = (power + 2.0) / 5.0 / 60.0;
    const double drain = (r + 1.0) * 0.5 * a + b * r;
    power = std::max(power - drain, 0.0);
    if (graceTimer > 0) {
        --graceTimer;
    }
}

// The boat sits 208 px from the left edge up to speed 6 and slides left as it gets faster.
void CPlayer::PlaceCamera() const {
    const double t = std::max(vx - 6.0, 0.0);
    g_world.view.cameraX = x + 192.0 + 160.0 * (1.0 - 32.0 / (t + 32.0)) - g_screenWidth / 2;
    if (g_world.view.cameraX < -50.0) {
        g_world.view.cameraX = -50.0;
    }
    g_world.view.cameraY = 0.0;
}

void CPlayer::StopWhenSpent() {
    if (power <= 0.0 && vx <= 0.01) {
        Retire();
    }
}

// 5 % of the maximum per second, added in whole points, never above the maximum.
void CPlayer::Regenerate() {
    if (hp < maxHp) {
        regen += maxHp * 0.05 / 60.0;
    }
    if (std::abs(regen) >= 1.0) {
        const auto k = static_cast<std::int32_t>(std::trunc(regen));
        hp = SaturatingAdd(hp, k);
        regen -= k;
        if (k > 0 && hp >= maxHp) {
            hp = maxHp;
            regen = 0.0;
        }
    }
}

void CPlayer::Update() {
    Steer();
    TurnAtSeaEdges();
    DrivePower();
    x += vx;
    y += vy;
    PlaceCamera();
    StopWhenSpent();
    Regenerate();
    if (speedupTimer > 0) {
        --speedupTimer;
    }
}

void CPlayer::Draw() {
    kit::DrawImageCentred(static_cast<float>(x - g_world.view.cameraX),
                          static_cast<float>(y - g_world.view.cameraY), 1.0, 0.0,
                          GetImage("rowcraft"), true, false);
    if (speedupTimer > 0) {
        // The streak steps back behind the boat, two frames per step.
        const double back = 50.0 * (3 - (speedupTimer / 2) % 4);
        kit::DrawImageCentred(static_cast<float>(x - back - g_world.view.cameraX),
                              static_cast<float>(y - g_world.view.cameraY), 2.0, 0.0,
                              GetImage("speedup"), true, false);
    }
}

std::int32_t CPlayer::TakeDamage(double damage, double impact) {
    // May retire the boat already; the losses below apply all the same.
    const std::int32_t n = CChar::TakeDamage(damage, impact);
    const double k = (maxHp + 300.0) / 400.0;
    const double s = impact / k;
    power -= s;
    vx -= 1.1 * s;
    if (power <= 0.0) {
        hp = 0;
    }
    return n;
}

void CPlayer::ReceiveBonus(std::int32_t type, double amount) {
    if (dying != 0) {
        return;
    }
    const double a = RecordMultiplier() * amount;
    if (type == kBonusHealth) {
        PlaySound("heal01", x, y, 0.1, 0.9, 1.0);
        const std::int32_t n = FloorToInt((a + 1.0) * 10.0 * 0.5 + 0.5);
        maxHp = SaturatingAdd(maxHp, n);
        hp = SaturatingAdd(hp, n);
        power += 0.33 * a;
        graceTimer = std::max(graceTimer, 60);
    } else if (type == kBonusSpeed) {
        PlaySound("speedup", x, y, 0.1, 0.9, 1.0);
        maxSpeed += 0.3 * a;
        power += 0.9 * a;
        speedupTimer = 15;
        graceTimer = std::max(graceTimer, kGraceFrames);
    }
}

void CPlayer::OnDeath() {
    PlaySound("splash", x, y, 0.1, 1.2, 1.0);
    const std::int32_t destroyed = hp <= 0 ? 1 : 0;
    AddObject(new CGameOver(destroyed, x, y));
    LeaveSoul(new CItem(x, y, destroyed));
}
