// Two runs one after another in one process, with only the game's reset between them, must go
// the same way: whatever the first run leaves in the world (boats, souls, pop-up numbers, the
// camera, the rock spawner, the pass clock) is put back by the reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "GameFolders.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "audio/Music.h"
#include "kit/Input.h"
#include "kit/TestHooks.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "replay/WorldHash.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

constexpr std::uint32_t kSeed = 11;
constexpr int kPasses = 2400;
// Speed souls along the first stretch, which carry the boats out to where the rocks are, and a
// record any boat beats.
std::string StartItems() {
    std::string text;
    for (int x = 100; x <= 4000; x += 25) {
        for (const int y : {330, 400, 470}) {
            text += std::to_string(x) + ".000000000000," + std::to_string(y) +
                    ".000000000000,0,10,2.000000000000,\n";
        }
    }
    return text;
}
const char* const kStartStats = "highscore=5.000000000000\n";

// Short strokes up, then down, in turns of 90 passes; Z now and then brings the next boat. Nothing
// is drawn.
class ScriptedSteering : public PassWatcher {
public:
    void PassStarting() override {
        const int turn = pass_ / 90;
        const bool steering = pass_ % 90 < 12;  // steering costs power: in short strokes
        kit::SetTestKey(kit::key::Up, steering && turn % 2 == 0);
        kit::SetTestKey(kit::key::Down, steering && turn % 2 == 1);
        kit::SetTestKey(kit::key::Z, turn % 7 == 6);
        ++pass_;
    }
    bool DrawsPass(bool /*pacingDraws*/) const override { return false; }

private:
    int pass_ = 0;
};

struct RunOutcome {
    std::string worldHash;
    std::string items;
    std::string stats;
    int boatsEnded = 0;
};

// One run from the same save files: begin, load, play, and the exit write.
RunOutcome PlayRun(const test::ScopedGameFolders& folders) {
    test::WriteWhole(folders.save() / "items.dat", StartItems());
    test::WriteWhole(folders.save() / "stats.dat", kStartStats);
    kit::ClearTestKeys();
    RunSession run(kSeed, RunSession::Music::NoPlayer);
    run.Load();
    ScriptedSteering steering;
    RunOutcome outcome;
    bool afloat = true;
    for (int pass = 0; pass < kPasses; ++pass) {
        EXPECT_TRUE(RunPass(steering)) << "pass " << pass;
        const bool nowAfloat = g_world.player != nullptr && g_world.player->dying == 0;
        if (afloat && !nowAfloat) {
            ++outcome.boatsEnded;
        }
        afloat = nowAfloat;
    }
    outcome.worldHash = HashWorld();
    run.WriteSaves();
    outcome.items = test::ReadWhole(records::ItemsPath());
    outcome.stats = test::ReadWhole(records::StatsPath());
    kit::ClearTestKeys();
    return outcome;
}

TEST(WorldResetTest, TwoRunsInOneProcessGoTheSameWay) {
    test::ScopedGameFolders folders(/*linkRes=*/true);
    std::filesystem::create_directories(folders.save());
    const RunOutcome first = PlayRun(folders);
    // Between the runs only the end of one and the beginning of the next: whatever the beginning's
    // reset misses shows as a second run that goes another way.
    const RunOutcome second = PlayRun(folders);

    EXPECT_GT(first.boatsEnded, 0) << "the run is to leave souls, numbers and rocks behind";
    EXPECT_NE(first.items, StartItems());
    EXPECT_NE(first.stats, kStartStats);
    EXPECT_EQ(first.worldHash, second.worldHash);
    EXPECT_EQ(HashText(first.items), HashText(second.items)) << "the souls file is long";
    EXPECT_EQ(first.stats, second.stats);
    EXPECT_EQ(first.boatsEnded, second.boatsEnded);

    ResetGame(kSeed);
    test::ResetGameState(kSeed);
}

}  // namespace
