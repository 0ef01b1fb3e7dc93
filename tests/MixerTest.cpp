// The kit's sounds rendered offline through the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "kit/Clock.h"
#include "kit/Mixer.h"
#include "kit/Sound.h"
#include "kit/TestHooks.h"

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
        const std::string tone = (dir_.path() / "tone.wav").string();
        test::WriteWav(tone, test::Tone(0.5, 48000), 48000);
        source_ = kit::LoadSound(tone);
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
    // The peaks of a copy of the tone with one of its controls (volume or pan) set to `value`,
    // played for a tenth of a second.
    Peaks PeaksWith(int (*set)(int value, int sound), int value) {
        const int voice = Copy();
        set(value, voice);
        kit::PlaySoundInBackground(voice);
        const Peaks peaks = MixPeaks(4800);
        kit::DeleteSound(voice);
        return peaks;
    }

    test::ScratchFolder dir_;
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
        const Peaks peaks = PeaksWith(kit::SetSoundVolume, c.volume);
        EXPECT_NEAR(Db(peaks.left), c.expectedDb, 0.1) << "volume " << c.volume;
        EXPECT_NEAR(Db(peaks.right), c.expectedDb, 0.1) << "volume " << c.volume;
    }
    EXPECT_EQ(PeaksWith(kit::SetSoundVolume, 0).left, 0.0f);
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
        const Peaks peaks = PeaksWith(kit::SetSoundPan, c.pan);
        EXPECT_NEAR(Db(peaks.left), c.leftDb, 0.1) << "pan " << c.pan;
        EXPECT_NEAR(Db(peaks.right), c.rightDb, 0.1) << "pan " << c.pan;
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
    kit::AdvanceSilentMixer();
    EXPECT_EQ(kit::IsSoundPlaying(voice), 1);
    kit::AdvanceTestClock(150);
    kit::AdvanceSilentMixer();
    EXPECT_EQ(kit::IsSoundPlaying(voice), 0);
}

// A voice whose output stays under the limiter's threshold comes out of the mixer exactly as
// the voice itself mixes it: level, pan and rate untouched, sample for sample.
TEST(MixerLimiter, ASingleVoiceBelowTheThresholdIsUntouched) {
    const test::ScratchFolder dir;
    const std::string file = (dir.path() / "tone.wav").string();
    const std::vector<float> tone = test::Tone(0.3, 48000, 440.0);
    test::WriteFloatWav(file, tone, 48000);
    const struct {
        int volume;
        int pan;
        int frequency;
    } cases[] = {
        {253, 0, 48000},      // a hair under the threshold
        {200, 1500, 44100},   // panned and resampled
        {120, -4000, 61000},  // quieter, the other side, faster
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << ", pan " << c.pan);
        // Whatever was loud before has long been released.
        std::vector<float> quiet(2 * kit::kMixRate);
        kit::MixAudio(quiet.data(), kit::kMixRate);
        const int sound = kit::LoadSound(file);
        ASSERT_NE(sound, -1);
        kit::SetSoundVolume(c.volume, sound);
        kit::SetSoundPan(c.pan, sound);
        kit::SetSoundFrequency(c.frequency, sound);
        kit::PlaySoundInBackground(sound);

        kit::mix::Voice reference;
        auto data = std::make_shared<kit::mix::SampleData>();
        data->samples = tone;
        data->rate = 48000;
        reference.data = data;
        reference.volume = c.volume;
        reference.pan = c.pan;
        reference.frequency = c.frequency;
        reference.playing = true;

        constexpr int kBlock = 1000;
        for (int block = 0; block < 20; ++block) {
            std::vector<float> mixed(2 * kBlock);
            std::vector<float> expected(2 * kBlock, 0.0f);
            kit::MixAudio(mixed.data(), kBlock);
            kit::mix::MixVoice(reference, expected.data(), kBlock, kit::kMixRate);
            ASSERT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0)
                << "block " << block;
        }
        kit::DeleteSound(sound);
    }
}

// Every soul passed plays its bonus sound: hundreds of them in the first seconds of a boat.
TEST(MixerLimiter, ADenseBurstOfBonusSoundsNeverReachesFullScale) {
    const std::string folder = (test::SourceDir() / "res/se/").string();
    const int sources[] = {kit::LoadSound(folder + "speedup.wav"),
                           kit::LoadSound(folder + "heal01.wav")};
    ASSERT_NE(sources[0], -1);
    ASSERT_NE(sources[1], -1);
    std::vector<int> voices;
    constexpr int kFrame = kit::kMixRate / 60;
    std::vector<float> out(2 * kFrame);
    float peak = 0.0f;
    int fullScale = 0;
    for (int frame = 0; frame < 150; ++frame) {
        for (int n = 0; n < 4 && voices.size() < 400; ++n) {
            const int i = static_cast<int>(voices.size());
            const int voice = kit::CopySound(sources[i % 2]);
            kit::SetSoundVolume(255 - (i % 5) * 12, voice);
            kit::SetSoundPan((i % 7 - 3) * 600, voice);
            kit::SetSoundFrequency(44100 * (90 + (i % 11) * 2) / 100, voice);
            kit::PlaySoundInBackground(voice);
            voices.push_back(voice);
        }
        kit::MixAudio(out.data(), kFrame);
        for (float sample : out) {
            peak = std::max(peak, std::fabs(sample));
            fullScale += std::fabs(sample) >= 1.0f ? 1 : 0;
        }
    }
    EXPECT_EQ(fullScale, 0);
    EXPECT_LE(peak, kit::mix::kLimiterThreshold * 1.000001f);  // up to the float's rounding
    EXPECT_GT(peak, 0.9f);  // turned down to the ceiling, not to a whisper
    for (int voice : voices) {
        kit::DeleteSound(voice);
    }
    kit::DeleteSound(sources[0]);
    kit::DeleteSound(sources[1]);
}

// Gain of each frame: output over input, where the input is loud enough to tell.
std::vector<double> Gains(const std::vector<float>& in, const std::vector<float>& out) {
    std::vector<double> gains;
    for (std::size_t i = 0; i < in.size(); i += 2) {
        if (std::fabs(in[i]) > 0.05f) {
            gains.push_back(out[i] / in[i]);
        }
    }
    return gains;
}

// The same sine on both channels, `amplitude` times full scale.
std::vector<float> StereoSine(double seconds, double amplitude) {
    std::vector<float> out;
    for (float s : test::Tone(seconds, kit::kMixRate, 440.0)) {
        out.push_back(static_cast<float>(s * amplitude));
        out.push_back(static_cast<float>(s * amplitude));
    }
    return out;
}

// An overload is turned down as a whole, not cut off: after its first peak a steady tone leaves
// as the same sine at one steady gain.
TEST(MixerLimiter, AnOverloadIsScaledNotClipped) {
    kit::mix::Limiter limiter(kit::kMixRate);
    const std::vector<float> in = StereoSine(0.5, 3.0);
    std::vector<float> out = in;
    for (std::size_t at = 0; at < out.size(); at += 2 * 512) {
        limiter.Process(out.data() + at,
                        static_cast<int>(std::min<std::size_t>(512, (out.size() - at) / 2)));
    }
    float peak = 0.0f;
    for (float s : out) {
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_LE(peak, kit::mix::kLimiterThreshold * 1.000001f);
    const std::vector<double> gains = Gains(in, out);
    const double steady = kit::mix::kLimiterThreshold / 3.0;
    // Sampled crests differ by under 0.05 % from cycle to cycle; a clip would swing the
    // gain between a third and one within every cycle.
    const std::size_t afterFirstCycles = gains.size() / 20;
    for (std::size_t i = afterFirstCycles; i < gains.size(); ++i) {
        ASSERT_NEAR(gains[i], steady, steady * 1e-3) << "frame " << i;
    }
}

// After a loud burst the gain climbs back without a jump, reaches exactly one, and another
// mixer's limiter was never affected.
TEST(MixerLimiter, TheGainRecoversSmoothlyAfterABurst) {
    kit::mix::Limiter loud(kit::kMixRate);
    kit::mix::Limiter other(kit::kMixRate);
    std::vector<float> in = StereoSine(0.1, 2.0);
    const std::vector<float> quiet = StereoSine(0.6, 0.5);
    in.insert(in.end(), quiet.begin(), quiet.end());
    std::vector<float> out = in;
    loud.Process(out.data(), static_cast<int>(out.size() / 2));
    std::vector<float> untouched = quiet;
    other.Process(untouched.data(), static_cast<int>(untouched.size() / 2));
    EXPECT_EQ(untouched, quiet);

    const std::vector<double> gains = Gains(in, out);
    const std::size_t burst = Gains(StereoSine(0.1, 2.0), StereoSine(0.1, 2.0)).size();
    for (std::size_t i = burst + 1; i < gains.size(); ++i) {
        ASSERT_GE(gains[i], gains[i - 1] - 1e-6) << "frame " << i;
        ASSERT_LE(gains[i] - gains[i - 1], 0.01) << "frame " << i;
    }
    EXPECT_LT(gains[burst + 1], 0.6);
    EXPECT_EQ(gains.back(), 1.0);
}

TEST(SoundErrors, BrokenFilesAndUnknownHandlesFailQuietly) {
    const test::ScratchFolder dir;
    const std::string broken = (dir.path() / "broken.wav").string();
    const std::string empty = (dir.path() / "empty.wav").string();
    std::ofstream(broken) << "RIFF\x10\0\0\0WAVEjunk";
    std::ofstream{empty};
    EXPECT_EQ(kit::LoadSound(broken), -1);
    EXPECT_EQ(kit::LoadSound(empty), -1);
    EXPECT_EQ(kit::LoadSound((dir.path() / "missing.wav").string()), -1);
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
    const test::ScratchFolder dir;
    const std::string beep = (dir.path() / "beep.wav").string();
    test::WriteWav(beep, test::Tone(0.1, 44100), 44100);
    EXPECT_EQ(kit::PlayOneOffSound(beep), 0);
    EXPECT_TRUE(kit::IsOneOffSoundPlaying());
    EXPECT_EQ(kit::PlayOneOffSound((dir.path() / "missing.wav").string()), -1);
    EXPECT_FALSE(kit::IsOneOffSoundPlaying());
    EXPECT_EQ(MixPeaks(480).left, 0.0f);  // the earlier one-off was released
}

}  // namespace
