// Replays: the file format, and that playing the same input back always gives the same game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "kit/Input.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"

namespace {

// Passed to RunReplay as its second argument, so the replays read the res folder of the source
// tree whatever folder the tests are started from.
std::string Res() {
    return (test::SourceDir() / "res").string();
}

// Sails up, then down, holding on; Z now and then brings the next boat.
Replay ScriptedVoyage(std::uint32_t seed, std::int64_t frames) {
    // The seed goes only into the replay and has no part in the keys, so two voyages of equal
    // length but different seeds press exactly the same keys on the same frames.
    Replay replay;
    replay.seed = seed;
    replay.frames = frames;
    // One change every 90 frames. With 400 frames the changes fall on 0, 90, 180, 270 and 360.
    for (std::int64_t frame = 0; frame < frames; frame += 90) {
        ReplayInput input;
        input.keys = {(frame / 90) % 2 == 0 ? kit::key::Up : kit::key::Down};
        // True for every seventh change, counting from the sixth after frame 0: 6 * 90 = 540, then
        // 1170, 1800 and so on. A voyage of 540 frames or fewer therefore has no Z. Z stays in the
        // input until the next change, 90 frames later.
        if ((frame / 90) % 7 == 6) {
            input.keys.push_back(kit::key::Z);
        }
        replay.changes[frame] = input;
    }
    return replay;
}

TEST(ReplayTest, FormatAndParseRoundTrip) {
    Replay replay = ScriptedVoyage(42, 400);
    // The contents hold line ends, which the parser must take as data and not as lines of the
    // replay itself.
    replay.saveFiles["stats.dat"] = "highscore=5\n";
    replay.saveFiles["items.dat"] = "1,2,0,3,4,\n5,6,1,7,8,\n";
    // Gives the pad and focus fields values other than their defaults, since a field lost on the
    // way would go unseen if it held its default. padConnected has to be set with them: the parser
    // refuses pad input from a missing pad.
    ReplayInput pad;
    pad.active = false;
    pad.padConnected = true;
    pad.pad.bits = 0x41;
    pad.pad.stickX = -1000;
    pad.pad.stickY = 250;
    pad.pad.hat = 9000;
    // Later than the voyage's last change at 360, so the lines still come in frame order.
    replay.changes[401] = pad;
    // Hashes may only stand on whole seconds, that is on multiples of 60. This one falls between
    // the changes at 0 and 90; the next two come after the last change, at 401.
    replay.hashes[60] = "0123456789abcdef";
    replay.hashes[420] = "fedcba9876543210";
    replay.hashes[480] = "00000000ffffffff";
    // Raised from the voyage's 400, because an end before the last change (401) or the last hash
    // (480) is refused.
    replay.frames = 500;

    Replay parsed;
    std::string error;
    ASSERT_TRUE(ParseReplay(FormatReplay(replay), &parsed, &error)) << error;
    EXPECT_EQ(parsed.seed, replay.seed);
    EXPECT_EQ(parsed.saveFiles, replay.saveFiles);
    EXPECT_EQ(parsed.changes, replay.changes);
    EXPECT_EQ(parsed.hashes, replay.hashes);
    EXPECT_EQ(parsed.frames, replay.frames);
}

// Every field is held to what a recording can contain: anything else is refused with the line
// it is on, rather than read as 0 or as a replay that runs for ever.
TEST(ReplayTest, RejectsWhatIsNotAReplay) {
    // Headers complete up to the frames line, so a row needs to add only its own fault. Hash lines
    // need the version 2 header: under version 1 they are refused for that alone.
    const std::string v1 = "rowcraft-replay 1\nseed 1\nframes\n";
    const std::string v2 = "rowcraft-replay 2\nseed 1\nframes\n";
    // A valid input line. Its fields are the frame, focus flag, keys in hexadecimal joined by +
    // (or - for none), pad flag, pad bits, stick x, stick y and hat.
    const std::string rest = "0 1 - 0 0 0 0 -1\n";
    // Several rows sit just past a limit: 4294967296 is 2^32, pad bits 10000000 in hexadecimal are
    // 2^28, and a week at 60 frames a second is 7 * 86400 * 60 = 36288000 frames. That number is
    // refused as a frame, since frames count from 0, but accepted as an end.
    const struct {
        const char* what;
        std::string text;
    } broken[] = {
        {"empty", ""},
        {"unknown version", "rowcraft-replay 5\nseed 1\nframes\nend 1\n"},
        {"version with junk", "rowcraft-replay 1x\nseed 1\nframes\nend 1\n"},
        {"seed not a number", "rowcraft-replay 1\nseed banana\nframes\nend 1\n"},
        {"seed negative", "rowcraft-replay 1\nseed -1\nframes\nend 1\n"},
        {"seed beyond 32 bits", "rowcraft-replay 1\nseed 4294967296\nframes\nend 1\n"},
        {"seed with junk", "rowcraft-replay 1\nseed 12abc\nframes\nend 1\n"},
        {"seed missing", "rowcraft-replay 1\nframes\nend 1\n"},
        {"seed twice", "rowcraft-replay 1\nseed 1\nseed 2\nframes\nend 1\n"},
        {"no frames line", "rowcraft-replay 1\nseed 1\n"},
        {"unknown header line", "rowcraft-replay 1\nseed 1\nspeed 3\nframes\nend 1\n"},
        {"end beyond a week of play", v1 + rest + "end 999999999999999\n"},
        {"end negative", v1 + "end -5\n"},
        {"end not a number", v1 + rest + "end soon\n"},
        {"end before the last change", v1 + rest + "5 1 c8 0 0 0 0 -1\nend 3\n"},
        {"text after the end", v1 + rest + "end 1\n0 1 - 0 0 0 0 -1\n"},
        {"frames out of order", v1 + "5 1 - 0 0 0 0 -1\n3 1 - 0 0 0 0 -1\nend 9\n"},
        {"frame twice", v1 + "5 1 - 0 0 0 0 -1\n5 1 c8 0 0 0 0 -1\nend 9\n"},
        {"frame negative", v1 + "-1 1 - 0 0 0 0 -1\nend 9\n"},
        {"frame beyond a week of play", v1 + "36288000 1 - 0 0 0 0 -1\n"},
        {"key not hexadecimal", v1 + "0 1 zz 0 0 0 0 -1\nend 1\n"},
        {"key beyond 255", v1 + "0 1 1ff 0 0 0 0 -1\nend 1\n"},
        {"keys not ascending", v1 + "0 1 c8+2c 0 0 0 0 -1\nend 1\n"},
        {"empty key", v1 + "0 1 c8+ 0 0 0 0 -1\nend 1\n"},
        {"focus flag 2", v1 + "0 2 - 0 0 0 0 -1\nend 1\n"},
        {"pad flag 7", v1 + "0 1 - 7 0 0 0 -1\nend 1\n"},
        {"pad bits beyond 28", v1 + "0 1 - 1 10000000 0 0 -1\nend 1\n"},
        {"stick beyond its travel", v1 + "0 1 - 1 0 1001 0 -1\nend 1\n"},
        {"hat beyond a turn", v1 + "0 1 - 1 0 0 0 36000\nend 1\n"},
        {"missing pad pressed", v1 + "0 1 - 0 1 0 0 -1\nend 1\n"},
        {"field missing", v1 + "0 1 - 0 0 0 0\nend 1\n"},
        {"field too many", v1 + "0 1 - 0 0 0 0 -1 4\nend 1\n"},
        {"two spaces", v1 + "0  1 - 0 0 0 0 -1\nend 1\n"},
        {"empty line", v1 + rest + "\nend 1\n"},
        {"file longer than the text",
         "rowcraft-replay 1\nseed 1\nfile items.dat 999999\nx\nframes\n"},
        {"file without its line end", "rowcraft-replay 1\nseed 1\nfile items.dat 1\nxyframes\n"},
        {"file of another name", "rowcraft-replay 1\nseed 1\nfile ../x.dat 1\nx\nframes\n"},
        {"file twice",
         "rowcraft-replay 1\nseed 1\nfile items.dat 1\nx\nfile items.dat 1\ny\nframes\n"},
        {"file size negative", "rowcraft-replay 1\nseed 1\nfile items.dat -1\nframes\n"},
        {"hash in version 1", v1 + rest + "hash 60 0123456789abcdef\nend 60\n"},
        {"hash off the second", v2 + rest + "hash 59 0123456789abcdef\nend 60\n"},
        {"hash of nothing", v2 + "hash 0 0123456789abcdef\nend 60\n"},
        {"hash not hexadecimal", v2 + rest + "hash 60 0123456789abcdeg\nend 60\n"},
        {"hash too short", v2 + rest + "hash 60 0123\nend 60\n"},
        {"hash after a later frame", v2 + rest + "61 1 c8 0 0 0 0 -1\nhash 60 0123456789abcdef\n"},
        {"end before the last hash", v2 + rest + "hash 120 0123456789abcdef\nend 100\n"},
        // Version 3 adds the pause flag to every input line, and only version 3 has it.
        {"pause flag in version 2", v2 + "0 1 - 0 0 0 0 -1 1\nend 1\n"},
        {"pause flag 2", "rowcraft-replay 3\nseed 1\nframes\n0 1 - 0 0 0 0 -1 2\nend 1\n"},
    };
    for (const auto& [what, text] : broken) {
        Replay replay;
        std::string error;
        EXPECT_FALSE(ParseReplay(text, &replay, &error)) << what;
        // rfind with position 0 matches only at the start, so this asks that the message begin
        // with "line ". Even the empty text must name a line. Which number follows is not checked
        // here.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << what << ": " << error;
    }
}

TEST(ReplayTest, TakesWhatARecordingHolds) {
    // The accepted side of the limits, with the frame count each text must give. A hash at 60
    // comes after frames 0 to 59, so it stands before the change on frame 60, and a text that
    // stops there gives 60 frames. The save file's size of 4 covers "a", "b" and their line ends;
    // the further line end closes the file entry and is not part of it.
    const struct {
        const char* what;
        std::string text;
        std::int64_t frames;
    } good[] = {
        {"nothing played", "rowcraft-replay 1\nseed 0\nframes\nend 0\n", 0},
        {"largest seed, a pad at its limits",
         "rowcraft-replay 1\nseed 4294967295\nframes\n0 0 1+c8+ff 1 fffffff -1000 1000 35999\n"
         "end 1\n",
         1},
        {"a week of play", "rowcraft-replay 2\nseed 1\nframes\nend 36288000\n", 36288000},
        {"hashes between the changes",
         "rowcraft-replay 2\nseed 1\nframes\n0 1 - 0 0 0 0 -1\nhash 60 0123456789abcdef\n"
         "60 1 c8 0 0 0 0 -1\nhash 120 fedcba9876543210\nend 130\n",
         130},
        {"cut short after a hash",
         "rowcraft-replay 2\nseed 1\nframes\n0 1 - 0 0 0 0 -1\nhash 60 0123456789abcdef\n", 60},
        {"version 3, a line with its pause flag and one without",
         "rowcraft-replay 3\nseed 1\nframes\n0 1 - 0 0 0 0 -1 1\n5 1 - 0 0 0 0 -1\nend 9\n", 9},
        {"a save file holding line ends",
         "rowcraft-replay 2\nseed 1\nfile items.dat 4\na\nb\n\nframes\nend 2\n", 2},
    };
    for (const auto& [what, text, frames] : good) {
        Replay replay;
        std::string error;
        EXPECT_TRUE(ParseReplay(text, &replay, &error)) << what << ": " << error;
        EXPECT_EQ(replay.frames, frames) << what;
    }
}

// A pause is input like a key: its toggles sit on their frames and come back as written.
TEST(ReplayTest, PausesRoundTripOnTheirFrames) {
    Replay replay;
    replay.seed = 9;
    // The first input is the default one, so the pause starts at 30 and ends at 90, where the key
    // goes up too.
    replay.changes[0] = ReplayInput{};
    ReplayInput paused;
    paused.keys = {0x19};
    paused.paused = true;
    replay.changes[30] = paused;
    replay.changes[90] = ReplayInput{};
    replay.frames = 120;
    const std::string text = FormatReplay(replay);
    // The pause flag exists only from version 3 on, so the header has to say 3 for the text to be
    // read back.
    EXPECT_EQ(text.rfind("rowcraft-replay 3\n", 0), 0u);
    // The line ends on both sides make this match a whole line. The last 1 is the pause flag; the
    // 1 after the frame is the focus flag, which is on by default.
    EXPECT_NE(text.find("\n30 1 19 0 0 0 0 -1 1\n"), std::string::npos) << text;
    Replay parsed;
    std::string error;
    ASSERT_TRUE(ParseReplay(text, &parsed, &error)) << error;
    EXPECT_EQ(parsed.changes, replay.changes);
}

TEST(ReplayTest, RecordingCutShortReplaysUpToItsLastChange) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(
        ParseReplay("rowcraft-replay 1\nseed 3\nframes\n0 1 c8 0 0 0 0 -1\n"
                    "120 1 d0 0 0 0 0 -1\n",
                    &replay, &error));
    // With no end line, the last change counts as played: frames 0 to 120 make 121.
    EXPECT_EQ(replay.frames, 121);
}

TEST(ReplayTest, SameReplayGivesTheSameGameAndOtherInputAnother) {
    const Replay voyage = ScriptedVoyage(7, 3000);
    const ReplayResult first = RunReplay(voyage, Res());
    // Runs in the same process as the first, so anything the first run left behind that reaches
    // the game would show as a different hash.
    const ReplayResult second = RunReplay(voyage, Res());
    EXPECT_EQ(first.frames, 3000);
    EXPECT_EQ(first.worldHash, second.worldHash);
    EXPECT_EQ(first.itemsHash, second.itemsHash);
    EXPECT_EQ(first.statsHash, second.statsHash);

    // Same keys on the same frames; only the seed differs.
    const ReplayResult otherSeed = RunReplay(ScriptedVoyage(8, 3000), Res());
    EXPECT_NE(otherSeed.worldHash, first.worldHash);
}

// Recordings of real play, each beside the lines it must give (tests/replays/NAME.replay and
// NAME.expected): a few minutes of a voyage, and a voyage on shared seas whose harbour's souls
// the recording carries. Their outcome must not change unless the game's behaviour is meant to
// change (then record again and update the expected lines); the web build must give the same.
class RecordedVoyageTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedVoyageTest, StillEndsTheSame) {
    const auto dir = test::SourceDir() / "tests" / "replays";
    // Read as binary because the replay gives its save files' sizes in bytes; translated line ends
    // would no longer fit them.
    std::ifstream in(dir / (GetParam() + ".replay"), std::ios::binary);
    ASSERT_TRUE(in.is_open());
    std::stringstream text;
    text << in.rdbuf();
    Replay replay;
    std::string error;
    ASSERT_TRUE(ParseReplay(text.str(), &replay, &error)) << error;

    const ReplayResult result = RunReplay(replay, Res());
    std::ostringstream actual;
    // Must match the .expected file character for character: these four lines in this order, the
    // last with its line end.
    actual << "frames " << result.frames << "\nworld " << result.worldHash << "\nstats.dat "
           << result.statsHash << "\nitems.dat " << result.itemsHash << "\n";
    std::ifstream expectedFile(dir / (GetParam() + ".expected"));
    ASSERT_TRUE(expectedFile.is_open());
    std::stringstream expected;
    expected << expectedFile.rdbuf();
    EXPECT_EQ(actual.str(), expected.str());
}

// To add a recording, put both its files in tests/replays and its name here. The name also becomes
// the test's suffix, so GoogleTest allows only letters, digits and underscores in it.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedVoyageTest, ::testing::Values("voyage", "shared"),
                         [](const auto& info) { return info.param; });

}  // namespace
