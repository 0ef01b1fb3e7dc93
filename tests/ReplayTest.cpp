// Replays: the file format, and that playing the same input back always gives the same game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "app/Replay.h"
#include "kit/Input.h"

namespace {

std::string Res() {
    return (test::SourceDir() / "res").string();
}

// Sails up, then down, holding on; Z now and then brings the next boat.
Replay ScriptedVoyage(std::uint32_t seed, std::int64_t frames) {
    Replay replay;
    replay.seed = seed;
    replay.frames = frames;
    for (std::int64_t frame = 0; frame < frames; frame += 90) {
        ReplayInput input;
        input.keys = {(frame / 90) % 2 == 0 ? kit::key::Up : kit::key::Down};
        if ((frame / 90) % 7 == 6) {
            input.keys.push_back(kit::key::Z);
        }
        replay.changes[frame] = input;
    }
    return replay;
}

TEST(ReplayTest, FormatAndParseRoundTrip) {
    Replay replay = ScriptedVoyage(42, 400);
    replay.saveFiles["stats.dat"] = "highscore=5\n";
    replay.saveFiles["items.dat"] = "1,2,0,3,4,\n5,6,1,7,8,\n";
    ReplayInput pad;
    pad.active = false;
    pad.padConnected = true;
    pad.pad.bits = 0x41;
    pad.pad.stickX = -1000;
    pad.pad.stickY = 250;
    pad.pad.hat = 9000;
    replay.changes[401] = pad;
    replay.frames = 500;

    Replay parsed;
    std::string error;
    ASSERT_TRUE(ParseReplay(FormatReplay(replay), &parsed, &error)) << error;
    EXPECT_EQ(parsed.seed, replay.seed);
    EXPECT_EQ(parsed.saveFiles, replay.saveFiles);
    EXPECT_EQ(parsed.changes, replay.changes);
    EXPECT_EQ(parsed.frames, replay.frames);
}

TEST(ReplayTest, RejectsWhatIsNotAReplay) {
    const char* const broken[] = {
        "",
        "rowcraft-replay 2\nseed 1\nframes\nend 1\n",
        "rowcraft-replay 1\nseed 1\nframes\n5 1 - 0 0 0 0 -1\n3 1 - 0 0 0 0 -1\nend 9\n",
        "rowcraft-replay 1\nseed 1\nframes\n0 1 zz 0 0 0 0 -1\nend 1\n",
        "rowcraft-replay 1\nseed 1\nframes\n0 1 1ff 0 0 0 0 -1\nend 1\n",
        "rowcraft-replay 1\nseed 1\nfile items.dat 999999\nx\nframes\nend 1\n",
    };
    for (const char* text : broken) {
        Replay replay;
        std::string error;
        EXPECT_FALSE(ParseReplay(text, &replay, &error)) << text;
    }
}

TEST(ReplayTest, RecordingCutShortReplaysUpToItsLastChange) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(
        ParseReplay("rowcraft-replay 1\nseed 3\nframes\n0 1 c8 0 0 0 0 -1\n"
                    "120 1 d0 0 0 0 0 -1\n",
                    &replay, &error));
    EXPECT_EQ(replay.frames, 121);
}

TEST(ReplayTest, SameReplayGivesTheSameGameAndOtherInputAnother) {
    const Replay voyage = ScriptedVoyage(7, 3000);
    const ReplayResult first = RunReplay(voyage, Res());
    const ReplayResult second = RunReplay(voyage, Res());
    EXPECT_EQ(first.frames, 3000);
    EXPECT_EQ(first.worldHash, second.worldHash);
    EXPECT_EQ(first.itemsHash, second.itemsHash);
    EXPECT_EQ(first.statsHash, second.statsHash);

    const ReplayResult otherSeed = RunReplay(ScriptedVoyage(8, 3000), Res());
    EXPECT_NE(otherSeed.worldHash, first.worldHash);
}

// A few minutes of real play, recorded from the game: its outcome must not change unless the
// game's behaviour is meant to change (then record again and update the expected hashes).
TEST(ReplayTest, RecordedVoyageStillEndsTheSame) {
    const auto dir = test::SourceDir() / "tests" / "replays";
    std::ifstream in(dir / "voyage.replay", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    std::stringstream text;
    text << in.rdbuf();
    Replay replay;
    std::string error;
    ASSERT_TRUE(ParseReplay(text.str(), &replay, &error)) << error;

    const ReplayResult result = RunReplay(replay, Res());
    std::ostringstream actual;
    actual << "frames " << result.frames << "\nworld " << result.worldHash << "\nstats.dat "
           << result.statsHash << "\nitems.dat " << result.itemsHash << "\n";
    std::ifstream expectedFile(dir / "voyage.expected");
    std::stringstream expected;
    expected << expectedFile.rdbuf();
    EXPECT_EQ(actual.str(), expected.str());
}

}  // namespace
