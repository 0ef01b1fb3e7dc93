// Recording while the game runs: where the recording may go, and that what it writes plays back
// the same, second by second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "GameFolders.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "kit/Input.h"
#include "kit/TestHooks.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "world/World.h"

namespace fs = std::filesystem;

namespace {

const std::string kSouls = "4000.500000000000,300.000000000000,0,125,1.500000000000,\n";
const std::string kStats = "highscore=5\n";

class ScopedRecordTarget {
public:
    explicit ScopedRecordTarget(const std::string& target) {
        setenv("ROWCRAFT_RECORD", target.c_str(), 1);
    }
    ~ScopedRecordTarget() { unsetenv("ROWCRAFT_RECORD"); }
    ScopedRecordTarget(const ScopedRecordTarget&) = delete;
    ScopedRecordTarget& operator=(const ScopedRecordTarget&) = delete;
};

// A working folder with a player's save files.
class RecordingTest : public ::testing::Test {
protected:
    RecordingTest() {
        fs::create_directory(SaveFolder());
        test::WriteWhole(records::ItemsPath(), kSouls);
        test::WriteWhole(records::StatsPath(), kStats);
    }
    // `name` inside the scratch folder.
    std::string At(const char* name) const { return (dir_.path() / name).string(); }

    test::ScopedGameFolders dir_{/*linkRes=*/true};
};

// However the target names a save file, the recorder leaves it alone and records nothing.
TEST_F(RecordingTest, SaveFilesAreNeverATarget) {
    fs::create_hard_link(records::StatsPath(), At("hard.replay"));
    fs::create_symlink(records::ItemsPath(), At("link.replay"));
    fs::create_directory_symlink(SaveFolder(), At("saves"));
    const char* const targets[] = {
        "save/items.dat", "./save/../save/items.dat", "save//stats.dat", "link.replay",
        "hard.replay",    "saves/items.dat",
    };
    for (const char* target : targets) {
        {
            ScopedRecordTarget record(At(target));
            ReplayRecorder recorder(1);
            EXPECT_FALSE(recorder.recording()) << target;
            recorder.RecordFrame();
        }
        EXPECT_EQ(test::ReadWhole(records::ItemsPath()), kSouls) << target;
        EXPECT_EQ(test::ReadWhole(records::StatsPath()), kStats) << target;
    }
    // A save file not made yet is refused too: the game writes it before the recording ends.
    fs::remove(records::StatsPath());
    ScopedRecordTarget record((dir_.path() / "save" / "stats.dat").string());
    EXPECT_FALSE(ReplayRecorder(1).recording());
    EXPECT_FALSE(fs::exists(records::StatsPath()));
}

// An earlier recording of the same name stays whole until the new one is complete.
TEST_F(RecordingTest, RecordingTakesItsNameOnlyWhenComplete) {
    test::WriteWhole(At("run.replay"), "an earlier recording\n");
    ScopedRecordTarget record(At("run.replay"));
    ReplayRecorder recorder(77);
    ASSERT_TRUE(recorder.recording());
    recorder.RecordFrame();
    EXPECT_EQ(test::ReadWhole(At("run.replay")), "an earlier recording\n");

    ASSERT_TRUE(recorder.Finish());
    Replay replay;
    std::string error;
    ASSERT_TRUE(ParseReplay(test::ReadWhole(At("run.replay")), &replay, &error)) << error;
    EXPECT_EQ(replay.seed, 77u);
    EXPECT_EQ(replay.frames, 1);
    EXPECT_EQ(replay.saveFiles.at("items.dat"), kSouls);
    EXPECT_EQ(replay.saveFiles.at("stats.dat"), kStats);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) {
        ++files;
    }
    EXPECT_EQ(files, 3) << "save, res and run.replay; no temporary file left";
}

void Inject(const std::vector<int>& keys) {
    kit::ClearTestKeys();
    for (int code : keys) {
        kit::SetTestKey(code, true);
    }
}

// Plays the frames as the game does, keys pressed by script, the recorder watching.
class ScriptedPlayer : public PassWatcher {
public:
    ScriptedPlayer(ReplayRecorder& recorder, std::map<std::int64_t, std::vector<int>> script)
        : recorder_(recorder), script_(std::move(script)) {}
    void PassStarting() override {
        if (const auto keys = script_.find(frame); keys != script_.end()) {
            Inject(keys->second);
        }
    }
    void InputRead() override { recorder_.RecordFrame(); }
    bool DrawsPass(bool) const override { return false; }  // no pictures: they change nothing
    void WorkEnded(bool /*drawn*/) override { recorder_.PassEnded(); }

    std::int64_t frame = 0;

private:
    ReplayRecorder& recorder_;
    std::map<std::int64_t, std::vector<int>> script_;
};

// Five seconds of play recorded as the game records it: the world's hash after every second.
// Written in `folder`.
std::string RecordFiveSeconds(const fs::path& folder,
                              std::map<std::int64_t, std::vector<int>> script = {
                                  {0, {kit::key::Up}},
                                  {40, {kit::key::Z, kit::key::Up}},
                                  {70, {}},
                                  {100, {kit::key::Down}},
                                  {130, {}},
                                  {200, {}},
                                  {260, {kit::key::Down}}}) {
    ScopedRecordTarget record((folder / "five.replay").string());
    RunSession run(4242, RunSession::Music::NoPlayer);
    ReplayRecorder recorder(4242);
    run.Load();
    ScriptedPlayer player(recorder, std::move(script));
    for (; player.frame < 300; ++player.frame) {
        RunPass(player);
    }
    recorder.Finish();
    run.End();
    kit::ClearTestKeys();
    return test::ReadWhole(folder / "five.replay");
}

TEST_F(RecordingTest, RecordedPlayCarriesHashesAndTheFirstChangedSecondIsNamed) {
    Replay recorded;
    std::string error;
    ASSERT_TRUE(ParseReplay(RecordFiveSeconds(dir_.path()), &recorded, &error)) << error;
    ASSERT_EQ(recorded.frames, 300);
    std::vector<std::int64_t> hashed;
    for (const auto& [frames, hash] : recorded.hashes) {
        hashed.push_back(frames);
    }
    EXPECT_EQ(hashed, (std::vector<std::int64_t>{60, 120, 180, 240, 300}));

    const std::string res = (test::SourceDir() / "res").string();
    const ReplayResult clean = RunReplay(recorded, res);
    EXPECT_EQ(clean.hashesChecked, 5);
    EXPECT_FALSE(clean.diverged()) << "after frame " << clean.divergedAtHash;
    EXPECT_EQ(clean.worldHash, recorded.hashes.at(300));

    // The first boat is lost by then; Z at 2.17 s brings the next one at once instead of after
    // the banner: seconds 0 and 1 still match, second 2 does not.
    Replay tampered = recorded;
    tampered.changes.at(130).keys = {kit::key::Z};
    const ReplayResult changed = RunReplay(tampered, res);
    EXPECT_EQ(changed.hashesChecked, 5);
    ASSERT_TRUE(changed.diverged());
    EXPECT_EQ(changed.divergedAtHash, 180);
    EXPECT_EQ(changed.DivergedSecond(), 2);
}

// Pauses are recorded on their frames and replay exactly, whatever the replaying game's own keys
// and settings would make of them: with the pause flags taken out, the same keys go another way.
TEST_F(RecordingTest, APausedRecordingReplaysExactly) {
    constexpr int kP = 0x19;
    Replay recorded;
    std::string error;
    ASSERT_TRUE(ParseReplay(RecordFiveSeconds(dir_.path(), {{0, {kit::key::Up}},
                                                            {50, {kP, kit::key::Up}},
                                                            {51, {kit::key::Up}},
                                                            {90, {kP}},
                                                            {91, {kit::key::Down}},
                                                            {200, {kP}},
                                                            {201, {}}}),
                            &recorded, &error))
        << error;
    std::vector<std::int64_t> pauseToggles;
    bool paused = false;
    for (const auto& [frame, input] : recorded.changes) {
        if (input.paused != paused) {
            pauseToggles.push_back(frame);
            paused = input.paused;
        }
    }
    EXPECT_EQ(pauseToggles, (std::vector<std::int64_t>{50, 90, 200}));

    const std::string res = (test::SourceDir() / "res").string();
    const ReplayResult clean = RunReplay(recorded, res);
    EXPECT_EQ(clean.hashesChecked, 5);
    EXPECT_FALSE(clean.diverged()) << "after frame " << clean.divergedAtHash;
    EXPECT_EQ(clean.worldHash, recorded.hashes.at(300));

    Replay unpaused = recorded;
    for (auto& [frame, input] : unpaused.changes) {
        input.paused = false;
    }
    const ReplayResult changed = RunReplay(unpaused, res);
    ASSERT_TRUE(changed.diverged());
    EXPECT_EQ(changed.DivergedSecond(), 0);
}

}  // namespace
