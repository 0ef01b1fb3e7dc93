// Rocks: where and how often they are scattered, when they are cleared, and how they hit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StoryWorld.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/WorldState.h"

namespace {

// Checks rock spawning, clearing and collision against the shared g_world, with a StoryWorld
// declared first in each test. The spawn tests place a boat as g_world.player and call SpawnRocks,
// which takes the boat's vx off rockCountdown and adds a random gap for each rock it queues. New
// rocks wait in the queue, where those tests inspect them, until UpdateObjects moves them into the
// world list. The later tests therefore run UpdateObjects before looking at retirement or calling
// CollideObjects, or else call OnCollide directly on a rock outside the world.
CPlayer* BoatAt(double px, double pvx) {
    auto* boat = new CPlayer();
    boat->x = px;
    boat->vx = pvx;
    g_world.player = boat;
    AddObject(boat);
    return boat;
}

std::vector<CRock*> SpawnedRocks() {
    return test::Queued<CRock>();
}

TEST(RockSpawnTest, NothingBeforeX800AndTheCountdownWaits) {
    test::StoryWorld world;
    BoatAt(799.0, 100.0);
    for (int i = 0; i < 500; ++i) {
        SpawnRocks();
    }
    EXPECT_TRUE(SpawnedRocks().empty());
    EXPECT_EQ(g_world.rockCountdown, 0.0);

    // With no player there is no position or speed to read, so the call must return without
    // spawning.
    g_world.player = nullptr;
    SpawnRocks();
    EXPECT_TRUE(SpawnedRocks().empty());
}

TEST(RockSpawnTest, ThreeDrawsPerRockInOrderYXInterval) {
    test::StoryWorld world(5);
    BoatAt(1000.0, 3.0);
    const auto draws = world.UpcomingDraws(3);  // the boat's own draws are made already
    SpawnRocks();
    const auto rocks = SpawnedRocks();
    ASSERT_EQ(rocks.size(), 1u);
    EXPECT_DOUBLE_EQ(rocks[0]->y, draws[0] * 550.0 + 250.0);
    EXPECT_DOUBLE_EQ(rocks[0]->x, 1000.0 + draws[1] * 500.0 + 1000.0);
    // The countdown starts at 0, loses the speed of 3 and gains a gap of at least 48, so it ends
    // at 45 or more and one rock is enough.
    EXPECT_DOUBLE_EQ(g_world.rockCountdown, -3.0 + draws[2] * 48.0 + 48.0);
    EXPECT_DOUBLE_EQ(rocks[0]->hitW, 32.0);
}

TEST(RockSpawnTest, FastBoatGetsSeveralRocksAheadAndDenserPast8000) {
    struct Case {
        double x;
        double minGap, maxGap;
    };
    const Case cases[] = {{1000.0, 48.0, 96.0}, {10000.0, 34.0, 58.0}};
    for (const Case& c : cases) {
        test::StoryWorld world(3);
        BoatAt(c.x, 100.0);
        SpawnRocks();
        const auto rocks = SpawnedRocks();
        // A speed of 100 takes the countdown to -100. Near the start, gaps of 96 need two rocks to
        // bring it back to zero (100 / 96 + 1 in whole numbers) and gaps of 48 need three.
        EXPECT_GE(rocks.size(), 100 / static_cast<std::size_t>(c.maxGap) + 1) << c.x;
        EXPECT_LE(rocks.size(), 100 / static_cast<std::size_t>(c.minGap) + 1) << c.x;
        for (const CRock* rock : rocks) {
            EXPECT_GE(rock->x, c.x + 1000.0);
            EXPECT_LE(rock->x, c.x + 1500.0);
            EXPECT_GE(rock->y, 250.0);
            EXPECT_LE(rock->y, 800.0);
        }
        EXPECT_GE(g_world.rockCountdown, 0.0);
        // The last gap is added to a negative countdown, so the result stays below the largest
        // gap.
        EXPECT_LT(g_world.rockCountdown, c.maxGap);
    }
}

TEST(RockSpawnTest, CountdownCarriesOverAndARetiredBoatStillCounts) {
    test::StoryWorld world;
    CPlayer* boat = BoatAt(2000.0, 30.0);
    g_world.rockCountdown = 100.0;
    // Retiring leaves g_world.player set, so the boat's speed still comes off the countdown: 100 -
    // 30 = 70, and no rock is due.
    boat->Retire();
    SpawnRocks();
    EXPECT_TRUE(SpawnedRocks().empty());
    EXPECT_DOUBLE_EQ(g_world.rockCountdown, 70.0);
}

TEST(RockSpawnTest, WildSpeedNeitherHangsNorPoisonsTheCountdown) {
    const double wild[] = {1e12, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
    for (double speed : wild) {
        test::StoryWorld world;
        BoatAt(9000.0, speed);
        SpawnRocks();
        EXPECT_LE(SpawnedRocks().size(), 64u) << speed;
        EXPECT_TRUE(std::isfinite(g_world.rockCountdown)) << speed;
        // A NaN countdown would fail this comparison as well as the finite check.
        EXPECT_GE(g_world.rockCountdown, 0.0) << speed;
    }
}

TEST(RockTest, ClearedOnceFarOffEitherSideOfTheView) {
    struct Case {
        double offset;  // from the camera's left edge
        bool retired;
    };
    const Case cases[] = {{1600.0, true}, {1599.0, false}, {-63.0, false}, {-64.0, true}};
    for (const Case& c : cases) {
        test::StoryWorld world;
        g_world.view.cameraX = 5000.0;
        auto* rock = new CRock(5000.0 + c.offset, 400.0);
        AddObject(rock);
        UpdateObjects();
        // Both limits are inclusive: a rock goes at exactly 1600 or -64 and stays one pixel inside
        // either.
        EXPECT_EQ(rock->dying != 0, c.retired) << c.offset;
        EXPECT_DOUBLE_EQ(rock->x, 5000.0 + c.offset) << "rocks never move";
    }
}

// Records the blow it is dealt.
class Target : public CChar {
public:
    // The side decides whether a rock strikes: 1 stands in for the boat, 0 for anything else.
    explicit Target(int targetSide) { side = targetSide; }
    std::int32_t TakeDamage(double d, double i) override {
        damage = d;
        impact = i;
        ++hits;
        return 1;
    }
    double damage = 0.0, impact = 0.0;
    int hits = 0;
};

TEST(RockTest, HitsOnlyTheBoatOnceWithABlowGrowingWithDistanceAndSpeed) {
    test::StoryWorld world;
    CRock rock(16000.0, 400.0);
    Target other(0);
    rock.OnCollide(&other);
    EXPECT_EQ(other.hits, 0);
    EXPECT_EQ(rock.dying, 0);

    Target boat(1);
    boat.vx = 8.0;
    rock.OnCollide(&boat);
    EXPECT_EQ(boat.hits, 1);
    // The speed's share is a quarter of vx, here 2 on top of 45.
    EXPECT_DOUBLE_EQ(boat.damage, 45.0 + 8.0 / 4);
    EXPECT_DOUBLE_EQ(boat.impact, 6.5);
    EXPECT_EQ(rock.dying, 1);
}

TEST(RockTest, CollisionPassLetsARockHurtTheBoat) {
    test::StoryWorld world;
    CPlayer* boat = BoatAt(3000.0, 0.0);
    boat->y = 400.0;
    auto* near = new CRock(3000.0, 419.0);  // within 20 px: (8 + 32) / 2
    auto* far = new CRock(3000.0, 420.0);
    AddObject(near);
    AddObject(far);
    // Puts both rocks 200 px into the view, so the update does not clear them before the collision
    // pass.
    g_world.view.cameraX = 2800.0;
    UpdateObjects();
    // Set again after the update, so the 19 and 20 px distances hold even if the boat moved.
    boat->x = 3000.0;
    boat->y = 400.0;
    CollideObjects();
    EXPECT_LT(boat->hp, 50);
    EXPECT_NE(near->dying, 0);
    EXPECT_EQ(far->dying, 0);
}

}  // namespace
