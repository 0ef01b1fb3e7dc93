// A quit in the very pass a boat ends: its soul still waits to join the world and its record is
// saved only by the next pass, which never comes. The exit write must keep both, and keep the
// same files as a quit a pass or two later.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SeaSupport.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "audio/Music.h"
#include "base/Folders.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

constexpr std::uint32_t kSeed = 5;
// Souls far ahead of the boat, so that it meets none of them.
const char* const kEarlierItems =
    "1000000.000000000000,300.000000000000,0,125,1.500000000000,\n"
    "2000000.000000000000,412.250000000000,1,3600,3.400000000000,\n";
// Beaten by any boat that moves at all.
const char* const kEarlierStats = "highscore=5.000000000000\n";
constexpr int kMostPasses = 20000;

// No pass is drawn.
class Undrawn : public PassWatcher {
public:
    bool DrawsPass(bool /*pacingDraws*/) const override { return false; }
};

class ExitWriteTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_music = MusicState();
        ClearWorld();
        ResetGame(kSeed);
        test::ResetGameState(kSeed);
    }
};

TEST_F(ExitWriteTest, AQuitInThePassABoatEndsKeepsItsSoulAndRecord) {
    for (const int passesAfter : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(passesAfter) + " passes after the boat ended");
        test::ScopedSaveFolders folders(/*linkRes=*/true);
        test::WriteWhole(records::ItemsPath(), kEarlierItems);
        test::WriteWhole(records::StatsPath(), kEarlierStats);
        RunSession run(kSeed, RunSession::Music::NoPlayer);
        run.Load();

        // Passes until the one in which the boat ends.
        Undrawn watcher;
        CPlayer* const boat = g_world.player;
        ASSERT_NE(boat, nullptr);
        int passes = 0;
        while (boat->dying == 0 && passes < kMostPasses) {
            ASSERT_TRUE(RunPass(watcher));
            ++passes;
        }
        ASSERT_NE(boat->dying, 0) << "the boat never ended";
        const double soulX = boat->x;
        const double soulY = boat->y;
        const double distance = g_stats->distance;
        ASSERT_GT(distance, 5.0);
        if (passesAfter == 0) {
            EXPECT_EQ(test::ReadWhole(records::StatsPath()), kEarlierStats)
                << "no pass saved it yet";
            bool soulWaiting = false;
            for (const CObject* object : g_world.newObjects) {
                soulWaiting = soulWaiting || object->category == kCategoryItem;
            }
            EXPECT_TRUE(soulWaiting);
        }
        for (int n = 0; n < passesAfter; ++n) {
            ASSERT_TRUE(RunPass(watcher));
        }

        run.WriteSaves();
        EXPECT_EQ(test::ReadWhole(records::StatsPath()), records::FormatStatsText(distance));
        const std::vector<std::string> souls =
            test::LinesOfText(test::ReadWhole(records::ItemsPath()));
        ASSERT_EQ(souls.size(), 3u);
        const std::vector<std::string> fields = test::SplitFields(souls[2], ',');
        ASSERT_GE(fields.size(), 2u) << souls[2];
        // Twelve decimals are kept.
        EXPECT_NEAR(records::ReadLenientDouble(fields[0]), soulX, 1e-9) << souls[2];
        EXPECT_NEAR(records::ReadLenientDouble(fields[1]), soulY, 1e-9) << souls[2];
        EXPECT_EQ(souls[0].substr(0, 22), "1000000.000000000000,3");
    }
}

}  // namespace
