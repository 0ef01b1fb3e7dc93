// The real game, headless, with a save folder from an earlier run: boats end on their own (their
// power drains away and the banner times out), and the files must grow as a player's would.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "ProcessSupport.h"
#include "SeaSupport.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

TEST(SaveEndToEndTest, LostBoatsAddSoulsAndBeatTheRecordKeepingEarlierSouls) {
    test::ScopedSaveFolders dir(/*linkRes=*/true);
    const std::vector<std::string> earlier = {
        "4000.500000000000,300.000000000000,0,125,1.500000000000,",
        "19200.000000000000,412.250000000000,1,3600,3.400000000000,",
        "-12.000000000000,590.000000000000,0,7,1.000000000000,",
    };
    {
        std::ofstream items(dir.path() / "save" / "items.dat");
        for (const auto& line : earlier) {
            items << line << '\n';
        }
        std::ofstream(dir.path() / "save" / "stats.dat") << "highscore=5\n";
    }

    test::GameProcess game(test::GameExecutable(), dir.path(), test::HeadlessEnv());
    // The first boat gives out within a few seconds; its soul is saved soon after, not only at
    // exit.
    std::vector<std::string> during;
    for (int i = 0; i < 100 && during.size() <= earlier.size(); ++i) {
        std::this_thread::sleep_for(100ms);
        during = test::LinesOfText(test::ReadFile(dir.path() / "save" / "items.dat"));
    }
    ASSERT_TRUE(game.Running()) << game.ReadStderr();
    EXPECT_GT(during.size(), earlier.size()) << "a lost boat's soul reaches the disk during play";

    // The banner times out and a second boat, helped by the first one's soul, ends further on.
    for (int i = 0; i < 300 && during.size() <= earlier.size() + 1; ++i) {
        std::this_thread::sleep_for(100ms);
        during = test::LinesOfText(test::ReadFile(dir.path() / "save" / "items.dat"));
    }
    game.Signal(SIGTERM);
    const test::ProcessResult result = game.Wait(10s);
    ASSERT_TRUE(result.exited) << result.stderrText;
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;

    const auto items = test::LinesOfText(test::ReadFile(dir.path() / "save" / "items.dat"));
    ASSERT_GE(items.size(), earlier.size() + 2) << "two boats ended";
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        // Earlier souls come first, in their order; only their age has grown.
        const auto was = test::SplitFields(earlier[i], ',');
        const auto now = test::SplitFields(items[i], ',');
        ASSERT_EQ(now.size(), 5u) << items[i];
        EXPECT_EQ(now[0], was[0]);
        EXPECT_EQ(now[1], was[1]);
        EXPECT_EQ(now[2], was[2]);
        EXPECT_GT(std::stoi(now[3]), std::stoi(was[3]));
        EXPECT_EQ(now[4], was[4]);
    }
    for (const auto& line : items) {
        EXPECT_EQ(line.back(), ',') << line;
    }
    const std::string stats = test::ReadFile(dir.path() / "save" / "stats.dat");
    EXPECT_EQ(stats.rfind("highscore=", 0), 0u) << stats;
    EXPECT_GT(std::stod(stats.substr(10)), 5.0) << "the first boat beat a record of 5 pixels";
    EXPECT_EQ(stats.back(), '\n');
}

}  // namespace
