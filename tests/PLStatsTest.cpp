// The run's statistics: copying the live boat, keeping the records once it is lost, and
// writing the record the frame after the loss.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameFolders.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "world/Player.h"
#include "world/WorldState.h"

namespace {

namespace fs = std::filesystem;

// The statistics are driven by hand: a test sets fields on the boat and calls Update once per
// frame. Update finds the boat through g_world.player and copies it while it lives. The first
// Update after `dying` is set settles the loss, raising the best distance and the record and
// writing the file only for a new record. The save folder and the statistics object are made
// before the boat, and both objects are handed to AddObject.
class PLStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(SaveFolder());
        g_stats = new CPLStats();
        AddObject(g_stats);
        boat = new CPlayer();
        g_world.player = boat;
        AddObject(boat);
    }

    test::StoryWorld world;
    test::ScopedGameFolders folders;
    // Members are set up in the order they are declared, so the path is taken while `folders` is
    // already in place; it must stay below it.
    const fs::path statsFile = records::StatsPath();
    CPlayer* boat = nullptr;
};

TEST_F(PLStatsTest, LiveBoatIsCopiedExactly) {
    boat->x = 1234.5;
    boat->vx = 0.5;
    boat->hp = -3;
    boat->maxHp = 80;
    boat->maxSpeed = 4.25;
    g_stats->Update();
    EXPECT_DOUBLE_EQ(g_stats->distance, 1234.5);
    EXPECT_DOUBLE_EQ(g_stats->speed, 0.5);
    EXPECT_DOUBLE_EQ(g_stats->maxSpeed, 4.25);
    // A living boat's hit points are copied as they are, even below zero; they are only raised to
    // 0 once it is lost.
    EXPECT_EQ(g_stats->hp, -3);
    EXPECT_EQ(g_stats->maxHp, 80);
    // Distance alone does not move the best: that waits for the loss.
    EXPECT_DOUBLE_EQ(g_stats->maxDistance, 0.0);
}

TEST_F(PLStatsTest, LostBoatRaisesTheRecordsAndWritesOnlyANewRecordOnce) {
    struct Case {
        const char* name;
        double lostAt;
        double maxAfter, recordAfter;
        bool written;
    };
    // Every case starts from a best of 500 and a record of 900. Equalling the best changes
    // nothing, 700 raises the best alone, and 1200 raises both and is the only one written.
    const Case cases[] = {
        {"at the best so far", 500.0, 500.0, 900.0, false},
        {"below the best so far", 300.0, 500.0, 900.0, false},
        {"above the best, below the record", 700.0, 700.0, 900.0, false},
        {"above the record", 1200.0, 1200.0, 1200.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(statsFile);
        g_stats->maxDistance = 500.0;
        g_stats->record = 900.0;
        // The case before left the boat lost. One Update with it alive again makes the next loss
        // count as a new one, and also copies the distance that loss is judged by.
        boat->dying = 0;
        boat->x = c.lostAt;
        g_stats->Update();  // the frame the boat ends in
        boat->dying = 1;
        EXPECT_FALSE(fs::exists(statsFile));
        g_stats->Update();  // the next frame sees it
        EXPECT_DOUBLE_EQ(g_stats->maxDistance, c.maxAfter);
        EXPECT_DOUBLE_EQ(g_stats->record, c.recordAfter);
        EXPECT_EQ(fs::exists(statsFile), c.written);
        // With the file gone, a second write during the following frames would bring it back and
        // be noticed.
        fs::remove(statsFile);
        for (int i = 0; i < 3; ++i) {
            g_stats->Update();
        }
        EXPECT_FALSE(fs::exists(statsFile)) << "written once per lost boat";
    }
}

TEST_F(PLStatsTest, LostBoatShowsNoCrawlAndNoNegativeHitPoints) {
    boat->x = 100.0;
    boat->maxHp = 70;
    g_stats->Update();
    boat->dying = 1;
    boat->x = 400.0;
    boat->vx = 0.9;
    boat->hp = -12;
    boat->maxHp = 90;
    // A speed of 0.9 is shown as 0, while the 1.5 further down comes through. The new x and maxHp
    // are not taken over.
    g_stats->Update();
    EXPECT_DOUBLE_EQ(g_stats->speed, 0.0);
    EXPECT_EQ(g_stats->hp, 0);
    EXPECT_DOUBLE_EQ(g_stats->distance, 100.0) << "the lost boat's last values stay";
    EXPECT_EQ(g_stats->maxHp, 70);

    boat->vx = 1.5;  // a retiring boat still present is read
    g_stats->Update();
    EXPECT_DOUBLE_EQ(g_stats->speed, 1.5);

    g_world.player = nullptr;  // and once it is gone, the copies only get clamped
    g_stats->speed = 0.7;
    g_stats->Update();
    EXPECT_DOUBLE_EQ(g_stats->speed, 0.0);
}

TEST_F(PLStatsTest, ConstructionReadsTheStoredRecord) {
    g_stats->record = 4321.0;
    SaveStats(*g_stats);
    // No Update runs on this object, so 4321 can only come from the file SaveStats has just
    // written.
    CPLStats reloaded;
    EXPECT_DOUBLE_EQ(reloaded.record, 4321.0);
    EXPECT_DOUBLE_EQ(reloaded.maxDistance, 0.0);
    EXPECT_DOUBLE_EQ(reloaded.maxSpeed, 1.0);
}

}  // namespace
