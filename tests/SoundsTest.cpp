// Sound effects as instances: the positional rules, the random pitch spread, the three-pass
// retirement and the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "GameFolders.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "audio/Sounds.h"
#include "base/Random.h"
#include "kit/Clock.h"
#include "kit/Random.h"
#include "kit/Sound.h"
#include "kit/TestHooks.h"
#include "world/Camera.h"
#include "world/WorldState.h"

namespace {

// Exercises the effect functions on short WAV files the tests write themselves, with a clock and
// mixer they move by hand. PlaySound and StartSound put an instance into g_soundInstances, and
// UpdateSounds does the rest pass by pass: it starts new instances, marks those that have gone
// silent and finally frees them. The loaded sounds and the instances live in globals, so tests
// that fill them must empty them again, through the fixture's TearDown or by hand in the loader
// tests.
TEST(SoundPositionRules, PanByOffsetFromTheCentre) {
    struct Case {
        double dx;
        int pan;
    };
    // Past 300 the expected pans fit the square of the excess divided by 100, with the sign of dx:
    // 800 gives 500 * 500 / 100 = 2500. At 301 that is only 0.01, yet 1 is expected, so a fraction
    // goes away from zero.
    const Case cases[] = {
        {0, 0},      {300, 0},      {-300, 0},       {301, 1},     {-301, -1},
        {800, 2500}, {1300, 10000}, {-1300, -10000}, {2300, 40000}};  // the layer clamps beyond
                                                                      // 10000
    for (const Case& c : cases) {
        EXPECT_EQ(PanForOffset(c.dx), c.pan) << "dx " << c.dx;
    }
}

TEST(SoundPositionRules, LevelFallsOffWithDistance) {
    struct Case {
        double distance;
        double level;
    };
    // Past 300 the expected levels fit 1 / (1 + ((d - 400) / 3000)^2), which is centred on 400 and
    // not on 300. The level therefore dips to 1 / (1 + 1/900) just past 300, is full again at 400
    // and halves at 3400.
    const Case cases[] = {
        {0, 1.0}, {300, 1.0}, {300.001, 1.0 / (1.0 + 1.0 / 900.0)}, {400, 1.0}, {3400, 0.5}};
    for (const Case& c : cases) {
        EXPECT_NEAR(LevelForDistance(c.distance, 1.0), c.level, 1e-6) << c.distance;
    }
    // The second argument scales the result: 1.2 * 0.5 = 0.6.
    EXPECT_DOUBLE_EQ(LevelForDistance(3400, 1.2), 0.6);
}

// Gives each test a camera at the origin, a loaded quarter-second tone and a key whose handle is
// -1, as the loader leaves for a file it cannot read.
class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_world.view.cameraX = 0.0;
        g_world.view.cameraY = 0.0;
        const std::string tone = (folders_.path() / "tone.wav").string();
        test::WriteWav(tone, test::Tone(0.25, 44100), 44100);
        g_sounds["tone"] = kit::LoadSound(tone);
        g_sounds["broken"] = -1;
    }
    // The instances are owned through the raw pointers in the list, so a test must not delete one
    // itself. An instance that UpdateSounds has already freed is no longer listed and is not
    // deleted twice.
    void TearDown() override {
        for (SoundInstance* instance : g_soundInstances) {
            kit::DeleteSound(instance->handle);
            delete instance;
        }
        g_soundInstances.clear();
        for (auto& [key, handle] : g_sounds) {
            kit::DeleteSound(handle);
        }
        g_sounds.clear();
    }
    // Compares addresses only and never looks into the instance, so it may be asked about one that
    // has already been freed.
    bool Listed(const SoundInstance* instance) const {
        return std::find(g_soundInstances.begin(), g_soundInstances.end(), instance) !=
               g_soundInstances.end();
    }

    test::ScopedGameFolders folders_;
};

TEST_F(SoundsTest, SpreadZeroDrawsNothingAndSpreadStaysInBounds) {
    // Taking the seed's first number and then seeding again lets the test notice any draw made in
    // between.
    kit::SeedRandom(7);
    const int expected = kit::RandomInt();
    kit::SeedRandom(7);
    SoundInstance* exact = PlaySound("tone", 400, 300, 0.0, 1.0, 1.25);
    EXPECT_EQ(exact->pitch, 1.25);
    // An unknown key yields no instance, and it must not use up a random number even though a
    // spread of 0.1 is asked for.
    EXPECT_EQ(PlaySound("nothing", 400, 300, 0.1, 1.0, 1.0), nullptr);
    EXPECT_EQ(kit::RandomInt(), expected);

    for (int i = 0; i < 200; ++i) {
        const SoundInstance* spread = StartSound("tone", 1.0, 1.0, 0.1);
        EXPECT_GE(spread->pitch, 0.9 - 1e-12);
        EXPECT_LE(spread->pitch, 1.1 + 1e-12);
    }
}

TEST_F(SoundsTest, FirstPassStartsAtTheScaledRateAndPanned) {
    g_world.view.cameraX = 1000.0;
    // With the camera at 1000 the centre of the 800-wide view is at 1400, so this sound lies 1300
    // to the right, where the pan reaches 10000.
    SoundInstance* right = PlaySound("tone", 1000 + 400 + 1300, 300, 0.0, 2.0, 2.0);
    UpdateSounds(CameraCentreX(), CameraCentreY());
    EXPECT_TRUE(right->started);
    // The file's 44100 Hz times a pitch of 2.0.
    EXPECT_EQ(kit::GetSoundFrequency(right->handle), 88200);
    EXPECT_EQ(kit::IsSoundPlaying(right->handle), 1);
    std::vector<float> out(2 * 4800);
    kit::MixAudio(out.data(), 4800);
    float left = 0.0f;
    float rightPeak = 0.0f;
    // The mix is interleaved, left sample first. Peaks are compared because single samples of a
    // sine can be near zero on a side that is heard.
    for (int i = 0; i < 4800; ++i) {
        left = std::max(left, std::fabs(out[2 * i]));
        rightPeak = std::max(rightPeak, std::fabs(out[2 * i + 1]));
    }
    EXPECT_LT(left, 1e-4f);       // fully to the right
    EXPECT_GT(rightPeak, 0.05f);  // still heard, attenuated by distance
}

TEST_F(SoundsTest, AHolderStopIsFreedByTheSecondPassAfter) {
    SoundInstance* held = StartSound("tone", 1.5, 1.0, 0.0);
    UpdateSounds(CameraCentreX(), CameraCentreY());  // frame N-1: starts
    // Setting dying to 1 is all a holder does; each later pass adds one, and the pass that finds 3
    // frees the instance. After that the pointer may be compared but not dereferenced.
    held->dying = 1;                                 // the holder stops it during frame N
    UpdateSounds(CameraCentreX(), CameraCentreY());  // N
    EXPECT_EQ(held->dying, 2);
    UpdateSounds(CameraCentreX(), CameraCentreY());  // N + 1
    EXPECT_EQ(held->dying, 3);
    ASSERT_TRUE(Listed(held));
    UpdateSounds(CameraCentreX(), CameraCentreY());  // N + 2
    EXPECT_FALSE(Listed(held));
}

TEST_F(SoundsTest, AnEndedSoundIsMarkedThenDeletedThreePassesLater) {
    SoundInstance* first = PlaySound("tone", 400, 300, 0.0, 1.0, 1.0);
    // The broken sound sits between the two tones so that its removal shows whether the remaining
    // instances keep their order.
    SoundInstance* broken = PlaySound("broken", 400, 300, 0.0, 1.0, 1.0);
    SoundInstance* last = StartSound("tone", 1.0, 1.0, 0.0);
    EXPECT_EQ(broken->handle, -1);
    UpdateSounds(CameraCentreX(), CameraCentreY());  // all start
    EXPECT_EQ(broken->dying, 0);
    UpdateSounds(CameraCentreX(), CameraCentreY());  // the broken copy is found silent
    EXPECT_EQ(broken->dying, 1);
    EXPECT_EQ(first->dying, 0);
    // 300 ms outlasts the 250 ms tone. The next pass finds both tones silent while the broken
    // copy, marked one pass earlier, moves on to 2, so it also goes one pass before them.
    kit::AdvanceTestClock(300);
    kit::AdvanceSilentMixer();
    UpdateSounds(CameraCentreX(), CameraCentreY());  // the tones have run out
    EXPECT_EQ(first->dying, 1);
    EXPECT_EQ(last->dying, 1);
    UpdateSounds(CameraCentreX(), CameraCentreY());
    UpdateSounds(CameraCentreX(),
                 CameraCentreY());  // broken goes now; the others still listed, order kept
    ASSERT_EQ(g_soundInstances.size(), 2u);
    EXPECT_EQ(g_soundInstances[0], first);
    EXPECT_EQ(g_soundInstances[1], last);
    UpdateSounds(CameraCentreX(), CameraCentreY());
    EXPECT_TRUE(g_soundInstances.empty());
}

// A pause holds a playing effect where it is, however long it lasts, and it goes on from there
// afterwards; nothing is heard meanwhile, nor at an effects volume of 0.
TEST_F(SoundsTest, APausedEffectHoldsItsPlaceAndGoesOn) {
    SoundInstance* tone = StartSound("tone", 1.0, 1.0, 0.0);  // 250 ms
    UpdateSounds(CameraCentreX(), CameraCentreY());
    kit::AdvanceTestClock(100);
    kit::AdvanceSilentMixer();
    kit::SetSoundsPaused(true);
    kit::AdvanceTestClock(5000);
    kit::AdvanceSilentMixer();
    // Filled with ones, so the zeros counted below must have been written by the mixer: 256 stereo
    // frames make 512 samples.
    std::vector<float> mix(2 * 256, 1.0f);
    kit::MixAudio(mix.data(), 256);
    EXPECT_EQ(std::count(mix.begin(), mix.end(), 0.0f), 512) << "silent while paused";
    // A paused sound still counts as playing; otherwise UpdateSounds would take it for ended and
    // retire it.
    EXPECT_EQ(kit::IsSoundPlaying(tone->handle), 1);

    kit::SetSoundsPaused(false);
    kit::AdvanceTestClock(100);
    kit::AdvanceSilentMixer();
    EXPECT_EQ(kit::IsSoundPlaying(tone->handle), 1) << "200 of its 250 ms played";
    kit::SetEffectsVolume(0);
    kit::MixAudio(mix.data(), 256);
    EXPECT_EQ(std::count(mix.begin(), mix.end(), 0.0f), 512) << "effects at 0 %";
    kit::SetEffectsVolume(100);
    kit::MixAudio(mix.data(), 256);
    // Not compared with 0, since a sine can have zero samples of its own.
    EXPECT_LT(std::count(mix.begin(), mix.end(), 0.0f), 512) << "heard again";
    // A third 100 ms step takes the total to 300 ms, past the tone's end.
    kit::AdvanceTestClock(100);
    kit::AdvanceSilentMixer();
    EXPECT_EQ(kit::IsSoundPlaying(tone->handle), 0);
}

TEST(SoundLoading, BrokenFilesAreKeptAsMinusOneAndTheFirstOfAKeyWins) {
    test::ScopedGameFolders folders;
    std::filesystem::create_directories(ResPath("se"));
    // Both names give the key "hit", which ends at the first dot. The two rates tell the files
    // apart: 22050 below means hit.old.wav was kept.
    test::WriteWav(ResPath("se/hit.old.wav"), test::Tone(0.05, 22050), 22050);
    test::WriteWav(ResPath("se/hit.wav"), test::Tone(0.05, 44100), 44100);
    std::ofstream(ResPath("se/crack.wav")) << "not a wave file";
    // One unreadable file does not make the whole load fail.
    EXPECT_TRUE(LoadSounds());
    ASSERT_EQ(g_sounds.size(), 2u);
    EXPECT_EQ(g_sounds.at("crack"), -1);
    EXPECT_EQ(kit::GetSoundFrequency(g_sounds.at("hit")), 22050);
    for (auto& [key, handle] : g_sounds) {
        kit::DeleteSound(handle);
    }
    g_sounds.clear();
}

TEST(SoundLoading, TheGamesOwnSoundsAllLoad) {
    test::ScopedGameFolders folders(/*linkRes=*/true);
    EXPECT_TRUE(LoadSounds());
    for (const char* key : {"damage_mid", "ballhit", "bomb01", "speedup", "heal01", "splash",
                            "otioti02", "record01"}) {
        // Must stop the test when the key is missing, because at() below would throw. Presence
        // alone proves little, as a broken file is listed too, with -1.
        ASSERT_TRUE(g_sounds.count(key)) << key;
        EXPECT_NE(g_sounds.at(key), -1) << key;
    }
    for (auto& [key, handle] : g_sounds) {
        kit::DeleteSound(handle);
    }
    g_sounds.clear();
}

}  // namespace
