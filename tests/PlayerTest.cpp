// The boat: its start, steering, power, camera, stopping, regeneration, hits and bonuses.
#include <gtest/gtest.h>

#include "GameFolders.h"
#include "SeaSupport.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "world/GameOver.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/WorldState.h"

namespace {

// Tests the boat by putting it in a new StoryWorld, setting its fields by hand, and then running
// one Update, TakeDamage or ReceiveBonus and comparing the fields afterwards. Update covers
// steering, drain, movement, camera and regeneration, and ends a boat that has come to rest;
// TakeDamage can end it directly. The end is observed through the banner and soul the boat leaves
// behind. Input, view and stats are globals, so the world must exist before the boat and the
// inputs must be set before Update runs.
constexpr double kFreshDrain = 0.046296296296296294;  // 0.5 * (1/12) / 0.9 for maxHp 50

// A boat at rest at (x, y) with the given power; its own random start is overwritten.
CPlayer* BoatAt(double px, double py, double power) {
    // The launch comes first and the power second, because the constructor picks a random power
    // that would otherwise decide the results.
    CPlayer* boat = test::LaunchBoat(new CPlayer(), px, py);
    boat->power = power;
    return boat;
}

TEST(PlayerTest, StartsFromTheStartPointWithTwoDrawsInOrder) {
    test::StoryWorld world(11);
    // The draws are read before the boat is built, since the constructor uses up the same two. The
    // first places y and the second scales power: two draws of 0.5 give y 400 and power 10/3.
    const auto draws = world.UpcomingDraws(2);
    CPlayer boat;
    EXPECT_DOUBLE_EQ(boat.x, 0.0);
    EXPECT_DOUBLE_EQ(boat.y, 400.0 + draws[0] * 200.0 - 100.0);
    EXPECT_DOUBLE_EQ(boat.maxSpeed, 10.0 / 3.0);
    EXPECT_DOUBLE_EQ(boat.power, 10.0 / 3.0 * (0.8 + draws[1] * 0.4));
    EXPECT_EQ(boat.hp, 50);
    EXPECT_EQ(boat.maxHp, 50);
    EXPECT_EQ(boat.side, 1);
    EXPECT_DOUBLE_EQ(boat.hitW, 8.0);
    EXPECT_EQ(boat.graceTimer, 300);
}

TEST(PlayerTest, SteeringFollowsTheDeviceInUseAndCostsPower) {
    struct Case {
        const char* name;
        int lastDevice;
        bool up, down, padUp, padDown;
        // Expected vy after one Update from rest, and the power that steering takes on top of the
        // usual drain. For the up key, 2.0 - 0.003333 - 0.046296 leaves about 1.95037.
        double vy, cost;
    };
    const Case cases[] = {
        {"up key", 0, true, false, false, false, -0.3, 2.0 / 600},
        {"down key", 0, false, true, false, false, 0.3, 2.0 / 600},
        {"both keys", 0, true, true, false, false, 0.0, 0.0},
        {"pad ignored on keyboard", 0, false, false, true, false, 0.0, 0.0},
        {"keys ignored on pad", 1, true, false, false, false, 0.0, 0.0},
        {"pad up", 1, false, false, true, false, -0.3, 2.0 / 600},
        {"pad down", 1, false, false, false, true, 0.3, 2.0 / 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoryWorld world;
        CPlayer* boat = BoatAt(0.0, 400.0, 2.0);
        // 0 makes the boat listen to the keyboard and 1 to the pad. All five inputs are written in
        // each case, so nothing carries over from the case before.
        g_input.lastDevice = c.lastDevice;
        g_input.keyHold[kit::key::Up] = c.up;
        g_input.keyHold[kit::key::Down] = c.down;
        g_input.padHold[3] = c.padUp;
        g_input.padHold[0] = c.padDown;
        boat->Update();
        EXPECT_DOUBLE_EQ(boat->vy, c.vy);
        EXPECT_DOUBLE_EQ(boat->power, 2.0 - c.cost - kFreshDrain);
    }
}

// While graceTimer runs, the drain is a fixed amount, and the timer drops by one per Update. A
// power of 0.01 is less than one drain of about 0.0463, so it stops at zero.
TEST(PlayerTest, FreshBoatDrainsTheSameWhateverItsPower) {
    for (double power : {0.5, 2.0, 3.3}) {
        test::StoryWorld world;
        CPlayer* boat = BoatAt(0.0, 400.0, power);
        boat->Update();
        EXPECT_DOUBLE_EQ(boat->power, power - kFreshDrain) << power;
        EXPECT_EQ(boat->graceTimer, 299);
    }
    test::StoryWorld world;
    CPlayer* boat = BoatAt(0.0, 400.0, 0.01);
    boat->Update();
    EXPECT_EQ(boat->power, 0.0) << "power never goes negative";
}

// With no grace left the drain depends on power: 0.092593 + 0.013333 = 0.105926 at power 2, more
// than twice the fresh drain. The timer stays at 0 instead of counting below it.
TEST(PlayerTest, DrainGrowsOnceTheGraceIsOver) {
    test::StoryWorld world;
    CPlayer* boat = BoatAt(0.0, 400.0, 2.0);
    boat->graceTimer = 0;
    boat->Update();
    // a + b: 1/12 / 0.9 + (2 + 2) / 5 / 60
    EXPECT_DOUBLE_EQ(boat->power, 2.0 - (0.08333333333333333 / 0.9 + 4.0 / 5.0 / 60.0));
    EXPECT_EQ(boat->graceTimer, 0);
}

// The turn needs both a position past 240 or 590 and a vy pointing further out. At 239 with vy -2
// the boat turns to 1.9, losing 5 %; exactly on 240, or already heading back in, it keeps its vy.
TEST(PlayerTest, TurnsBackAtTheSeaEdgesWithALoss) {
    struct Case {
        double y, vy, expected;
    };
    // maxVy equal to |vy| keeps the steering step from changing vy.
    const Case cases[] = {
        {239.0, -2.0, 1.9}, {240.0, -2.0, -2.0}, {239.0, 2.0, 2.0},
        {591.0, 2.0, -1.9}, {590.0, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        test::StoryWorld world;
        CPlayer* boat = BoatAt(0.0, c.y, 2.0);
        boat->vy = c.vy;
        boat->maxVy = 2.0;
        // The held key matches the direction of vy, so steering pushes against the maxVy limit and
        // the edge check sees the full 2.0.
        g_input.keyHold[c.vy < 0 ? kit::key::Up : kit::key::Down] = 1;
        boat->Update();
        EXPECT_DOUBLE_EQ(boat->vy, c.expected) << "y " << c.y << " vy " << c.vy;
        // The move uses the turned speed: from 239 the boat goes to 240.9, not to 237.
        EXPECT_DOUBLE_EQ(boat->y, c.y + c.expected) << "moved after turning";
    }
}

TEST(PlayerTest, CameraTrailsTheBoatAndSlidesBackAtSpeed) {
    struct Case {
        double x, speed, cameraX;
    };
    // The camera is placed from x after the move. At rest 0 - 208 would be -208, so the -50 limit
    // applies; at speed 38 the slide takes 80 off the 208, giving 10038 - 128 = 9910.
    const Case cases[] = {
        {0.0, 0.0, -50.0},                 // held at the world's start
        {1000.0, 5.0, 1005.0 - 208.0},     // 208 px from the left edge up to speed 6
        {10000.0, 38.0, 10038.0 - 128.0},  // t = 32: half of the 160 px slide
    };
    for (const Case& c : cases) {
        test::StoryWorld world;
        CPlayer* boat = BoatAt(c.x, 400.0, c.speed);
        boat->maxSpeed = 100.0;  // no decay, so vx stays at the power
        boat->vx = c.speed;
        // A nonzero start value proves that Update itself puts cameraY back to 0.
        g_world.view.cameraY = 12.0;
        boat->Update();
        EXPECT_DOUBLE_EQ(g_world.view.cameraX, c.cameraX) << c.speed;
        EXPECT_DOUBLE_EQ(g_world.view.cameraY, 0.0);
    }
}

TEST(PlayerTest, GivesOutOnlyOnceAtRestAndLeavesASpeedSoul) {
    test::StoryWorld world;
    CPlayer* boat = BoatAt(3000.0, 420.0, 0.0);
    boat->vx = 0.02;
    boat->Update();
    EXPECT_EQ(boat->dying, 0) << "still drifting at 0.018";
    double lastVx = boat->vx;
    while (boat->dying == 0) {
        // lastVx is the speed before the latest Update, so a boat may reach 0.01 or less and take
        // one more Update to end. A boat that still goes on after that fails here instead of
        // looping forever.
        ASSERT_GT(lastVx, 0.01);
        lastVx = boat->vx;
        boat->Update();
    }
    EXPECT_LE(boat->vx, 0.01);

    const auto banners = test::Queued<CGameOver>();
    const auto souls = test::Queued<CItem>();
    // The sizes are asserted first because indexing an empty list below would be undefined
    // behaviour.
    ASSERT_EQ(banners.size(), 1u);
    ASSERT_EQ(souls.size(), 1u);
    // With hit points left, the boat is not told as destroyed and its soul has type 0, the same
    // number ReceiveBonus takes for speed.
    EXPECT_EQ(banners[0]->destroyed, 0);
    EXPECT_EQ(souls[0]->type, 0);
    EXPECT_DOUBLE_EQ(souls[0]->x, boat->x);
    EXPECT_DOUBLE_EQ(souls[0]->y, boat->y);
}

// What a boat that has ended sunk leaves: one banner that says so, and a health soul.
void ExpectToldAsSunk() {
    // A failed ASSERT in this helper returns from the helper alone; the calling test carries on.
    const auto banners = test::Queued<CGameOver>();
    const auto souls = test::Queued<CItem>();
    ASSERT_EQ(banners.size(), 1u);
    ASSERT_EQ(souls.size(), 1u);
    EXPECT_EQ(banners[0]->destroyed, 1);
    EXPECT_EQ(banners[0]->Text(), "撃  沈");
    EXPECT_EQ(souls[0]->type, 1);
}

// Damage beyond the remaining hit point ends the boat inside TakeDamage, with no Update and no
// impact needed.
TEST(PlayerTest, FatalHitSinksTheBoatAndLeavesAHealthSoul) {
    test::StoryWorld world;
    CPlayer* boat = BoatAt(5000.0, 300.0, 3.0);
    boat->hp = 1;
    boat->TakeDamage(36.0, 0.0);
    EXPECT_EQ(boat->dying, 1);
    ExpectToldAsSunk();
}

TEST(PlayerTest, HitTakesPowerAndSpeedAndSpentPowerEmptiesTheHitPoints) {
    struct Case {
        std::int32_t maxHp;
        double power, impact;
        double powerAfter, vxAfter;
        bool hpZeroed;
    };
    // The impact is divided by k, which is lower for the smaller maxHp: 3.5 / 0.875 = 4. Power
    // loses s and vx loses 1.1 times s, so 3.0 becomes -1.0 and -1.4. Unlike in Update, power may
    // go below zero here, and that empties hp.
    const Case cases[] = {
        {50, 3.0, 3.5, -1.0, 3.0 - 4.4, true},    // k = 0.875, s = 4
        {100, 6.0, 3.5, 2.5, 6.0 - 3.85, false},  // k = 1, s = 3.5
    };
    for (const Case& c : cases) {
        test::StoryWorld world;
        CPlayer* boat = BoatAt(5000.0, 300.0, c.power);
        boat->hp = boat->maxHp = c.maxHp;
        boat->vx = c.power;
        // The hit point loss is taken from the return value, so the check does not assume it
        // equals the 20 passed in.
        const std::int32_t dealt = boat->TakeDamage(20.0, c.impact);
        EXPECT_DOUBLE_EQ(boat->power, c.powerAfter);
        EXPECT_DOUBLE_EQ(boat->vx, c.vxAfter);
        EXPECT_EQ(boat->hp, c.hpZeroed ? 0 : c.maxHp - dealt);
        EXPECT_EQ(boat->dying, 0) << "a spent boat drifts on until it comes to rest";
    }
}

TEST(PlayerTest, BoatEmptiedByAHitIsToldAsSunkWhenItComesToRest) {
    test::StoryWorld world;
    CPlayer* boat = BoatAt(5000.0, 300.0, 1.0);
    boat->vx = 1.0;
    boat->TakeDamage(20.0, 4.0);
    // An impact of 4 / 0.875 is about 4.57, more than the power of 1, so hp is emptied while the
    // boat is not yet ending. That zero hp is what separates this end from the speed soul of a
    // boat that merely ran out of power.
    ASSERT_EQ(boat->hp, 0);
    boat->Update();  // backwards speed, no power: at rest at once
    ASSERT_EQ(boat->dying, 1);
    ExpectToldAsSunk();
}

TEST(PlayerTest, RegenerationAddsWholePointsUpToTheMaximum) {
    struct Case {
        std::int32_t hp, maxHp;
        double regen;
        std::int32_t hpAfter;
        double regenAfter;
    };
    // One frame's gain for maxHp 50, about 0.0417. From 0.98 it makes 1.0217: one whole point goes
    // to hp and 0.0217 stays. From 0.99 the point reaches the maximum, so the remaining 0.0317 is
    // dropped.
    const double step = 50 * 0.05 / 60;
    const Case cases[] = {
        {49, 50, 0.99, 50, 0.0},  // reaching the maximum empties regen
        {50, 50, 0.5, 50, 0.5},   // nothing accrues at the maximum
        {10, 50, 0.98, 11, 0.98 + step - 1.0},
        {-5, 50, 0.0, -5, step},
    };
    for (const Case& c : cases) {
        test::StoryWorld world;
        CPlayer* boat = BoatAt(0.0, 400.0, 2.0);
        boat->hp = c.hp;
        boat->maxHp = c.maxHp;
        boat->regen = c.regen;
        boat->Update();
        EXPECT_EQ(boat->hp, c.hpAfter) << c.hp;
        EXPECT_NEAR(boat->regen, c.regenAfter, 1e-12) << c.hp;
    }
}

TEST(PlayerTest, BonusesGrowWithTheRecord) {
    struct Case {
        const char* name;
        std::int32_t type;
        double record;
        bool retired;
        std::int32_t grace;
        std::int32_t maxHpGain;
        double maxSpeedGain, powerGain;
        std::int32_t graceAfter, speedupAfter;
    };
    // At the 100 km record the speed gains and both power gains double, while the health gain
    // rises by half, from 10 to 15. Health lifts a grace of 10 to 60 but does not shorten one of
    // 200. An unknown type or a retired boat changes nothing.
    const Case cases[] = {
        {"health", 1, 0.0, false, 10, 10, 0.0, 0.33, 60, 0},
        {"health keeps a longer grace", 1, 0.0, false, 200, 10, 0.0, 0.33, 200, 0},
        {"speed", 0, 0.0, false, 10, 0, 0.3, 0.9, 300, 15},
        {"speed at a 100 km record", 0, 1600000.0, false, 10, 0, 0.6, 1.8, 300, 15},
        {"health at a 100 km record", 1, 1600000.0, false, 10, 15, 0.0, 0.66, 60, 0},
        {"negative record counts as none", 0, -5000.0, false, 10, 0, 0.3, 0.9, 300, 15},
        {"unknown type", 2, 0.0, false, 10, 0, 0.0, 0.0, 10, 0},
        {"retired boat", 1, 0.0, true, 10, 0, 0.0, 0.0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoryWorld world;
        test::ScopedGameFolders folders;
        g_stats = new CPLStats();
        AddObject(g_stats);
        // The record must be in place before ReceiveBonus, which scales the gains by it.
        g_stats->record = c.record;
        CPlayer* boat = BoatAt(0.0, 400.0, 2.0);
        boat->graceTimer = c.grace;
        if (c.retired) {
            boat->dying = 1;
        }
        boat->ReceiveBonus(c.type, 1.0);
        EXPECT_EQ(boat->maxHp, 50 + c.maxHpGain);
        // hp rises together with maxHp, so a full boat stays full.
        EXPECT_EQ(boat->hp, 50 + c.maxHpGain);
        EXPECT_DOUBLE_EQ(boat->maxSpeed, 10.0 / 3.0 + c.maxSpeedGain);
        EXPECT_DOUBLE_EQ(boat->power, 2.0 + c.powerGain);
        EXPECT_EQ(boat->graceTimer, c.graceAfter);
        EXPECT_EQ(boat->speedupTimer, c.speedupAfter);
    }
}

}  // namespace
