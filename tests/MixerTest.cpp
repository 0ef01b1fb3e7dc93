// The kit's sounds rendered offline through the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "kit/Clock.h"
#include "kit/Sound.h"
#include "kit/SoundDevice.h"

namespace {

struct Peaks {
    float left = 0.0f;
    float right = 0.0f;
};

Peaks MixPeaks(int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    kit::MixAudio(out.data(), frames);
    Peaks peaks;
    for (int i = 0; i < frames; ++i) {
        peaks.left = std::max(peaks.left, std::fabs(out[2 * i]));
        peaks.right = std::max(peaks.right, std::fabs(out[2 * i + 1]));
    }
    return peaks;
}

double Db(float amplitude) {
    return 20.0 * std::log10(amplitude);
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteWav("tone.wav", test::Tone(0.5, 48000), 48000);
        source_ = kit::LoadSound("tone.wav");
        ASSERT_NE(source_, -1);
    }
    void TearDown() override {
        for (int handle : handles_) {
            kit::DeleteSound(handle);
        }
        kit::DeleteSound(source_);
    }
    int Copy() {
        handles_.push_back(kit::CopySound(source_));
        return handles_.back();
    }

    test::ScopedWorkDir dir_;
    int source_ = -1;
    std::vector<int> handles_;
};

TEST_F(MixerTest, VolumeFollowsTheCurveOnBothChannels) {
    struct Case {
        int volume;
        double expectedDb;
    };
    // 50*log10(v/255): 128 is about -15 dB; 256 and above act as 255; 0 is silent.
    const Case cases[] = {{255, 0.0}, {128, 50.0 * std::log10(128.0 / 255.0)}, {300, 0.0}};
    for (const Case& c : cases) {
        const int voice = Copy();
        kit::SetSoundVolume(c.volume, voice);
        kit::PlaySoundInBackground(voice);
        const Peaks peaks = MixPeaks(4800);
        EXPECT_NEAR(Db(peaks.left), c.expectedDb, 0.1) << "volume " << c.volume;
        EXPECT_NEAR(Db(peaks.right), c.expectedDb, 0.1) << "volume " << c.volume;
        kit::DeleteSound(voice);
    }
    const int silent = Copy();
    kit::SetSoundVolume(0, silent);
    kit::PlaySoundInBackground(silent);
    EXPECT_EQ(MixPeaks(4800).left, 0.0f);
}

TEST_F(MixerTest, PanAttenuatesTheOppositeChannelInDecibels) {
    struct Case {
        int pan;
        double leftDb;
        double rightDb;
    };
    const Case cases[] = {
        {600, -6.0, 0.0}, {-2000, 0.0, -20.0}, {25000, -100.0, 0.0},  // clamped to 10000
    };
    for (const Case& c : cases) {
        const int voice = Copy();
        kit::SetSoundPan(c.pan, voice);
        kit::PlaySoundInBackground(voice);
        const Peaks peaks = MixPeaks(4800);
        EXPECT_NEAR(Db(peaks.left), c.leftDb, 0.1) << "pan " << c.pan;
        EXPECT_NEAR(Db(peaks.right), c.rightDb, 0.1) << "pan " << c.pan;
        kit::DeleteSound(voice);
    }
}

// Frames mixed until the voice reports it has finished.
int FramesUntilSilent(int voice) {
    int frames = 0;
    while (kit::IsSoundPlaying(voice) == 1 && frames < 10 * 48000) {
        MixPeaks(480);
        frames += 480;
    }
    return frames;
}

TEST_F(MixerTest, DoublingTheFrequencyHalvesTheDuration) {
    const int normal = Copy();
    EXPECT_EQ(kit::GetSoundFrequency(normal), 48000);
    kit::PlaySoundInBackground(normal);
    EXPECT_EQ(FramesUntilSilent(normal), 24000);

    const int fast = Copy();
    kit::SetSoundFrequency(96000, fast);
    kit::PlaySoundInBackground(fast);
    EXPECT_EQ(FramesUntilSilent(fast), 12000);
    EXPECT_EQ(kit::IsSoundPlaying(fast), 0);
}

TEST_F(MixerTest, CopiesShareSamplesButNotState) {
    const int copy = Copy();
    EXPECT_EQ(kit::IsSoundPlaying(copy), 0);
    kit::PlaySoundInBackground(copy);
    kit::DeleteSound(source_);
    source_ = -1;
    EXPECT_EQ(kit::IsSoundPlaying(copy), 1);
    EXPECT_GT(MixPeaks(480).left, 0.9f);
}

TEST_F(MixerTest, WithoutADeviceTheClockEndsSounds) {
    ASSERT_FALSE(kit::HasAudioDevice());
    const int voice = Copy();
    kit::PlaySoundInBackground(voice);
    kit::AdvanceTestClock(400);
    kit::detail::AdvanceSilentMixer();
    EXPECT_EQ(kit::IsSoundPlaying(voice), 1);
    kit::AdvanceTestClock(150);
    kit::detail::AdvanceSilentMixer();
    EXPECT_EQ(kit::IsSoundPlaying(voice), 0);
}

TEST(SoundErrors, BrokenFilesAndUnknownHandlesFailQuietly) {
    test::ScopedWorkDir dir;
    std::ofstream("broken.wav") << "RIFF\x10\0\0\0WAVEjunk";
    std::ofstream("empty.wav");
    EXPECT_EQ(kit::LoadSound("broken.wav"), -1);
    EXPECT_EQ(kit::LoadSound("empty.wav"), -1);
    EXPECT_EQ(kit::LoadSound("missing.wav"), -1);
    for (int handle : {-1, 987654}) {
        EXPECT_EQ(kit::CopySound(handle), -1);
        EXPECT_EQ(kit::SetSoundPan(0, handle), -1);
        EXPECT_EQ(kit::SetSoundVolume(128, handle), -1);
        EXPECT_EQ(kit::GetSoundFrequency(handle), -1);
        EXPECT_EQ(kit::SetSoundFrequency(44100, handle), -1);
        EXPECT_EQ(kit::PlaySoundInBackground(handle), -1);
        EXPECT_EQ(kit::IsSoundPlaying(handle), -1);
        EXPECT_EQ(kit::DeleteSound(handle), -1);
    }
}

TEST(SoundOneOff, ANewOneOffReplacesThePrevious) {
    test::ScopedWorkDir dir;
    test::WriteWav("beep.wav", test::Tone(0.1, 44100), 44100);
    EXPECT_EQ(kit::PlayOneOffSound("beep.wav"), 0);
    EXPECT_TRUE(kit::IsOneOffSoundPlaying());
    EXPECT_EQ(kit::PlayOneOffSound("missing.wav"), -1);
    EXPECT_FALSE(kit::IsOneOffSoundPlaying());
    EXPECT_EQ(MixPeaks(480).left, 0.0f);  // the earlier one-off was released
}

}  // namespace
