// The volume settings as the ear meets them: the game's own sound and its music are mixed at the
// settings a player picks, and the loudness of what comes out is measured in dB.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/MidiPlayer.h"
#include "audio/Music.h"
#include "kit/Kit.h"
#include "kit/Sound.h"
#include "kit/TestHooks.h"
#include "midi/FluidEngine.h"
#include "midi/MidiFile.h"
#include "midi/Sequencer.h"
#include "midi/SoundFonts.h"

namespace {

double Db(double rms) {
    return 20.0 * std::log10(rms);
}

double Rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// What the ear should hear at a setting, against 100 %: a step of ten is 4 dB.
struct Step {
    int percent;
    double db;
};
constexpr Step kSteps[] = {{50, -20.0}, {10, -36.0}};
// The mix rounds the music to whole master steps; a dB either way is below what a player hears.
constexpr double kToleranceDb = 1.0;

// The game's rocks sound (the one heard most) mixed alone for its first half second.
double EffectRms(int percent) {
    const int source = kit::LoadSound((test::SourceDir() / "res/se/damage_mid.wav").string());
    EXPECT_NE(source, -1);
    const int voice = kit::CopySound(source);
    kit::SetEffectsVolume(percent);
    kit::PlaySoundInBackground(voice);
    std::vector<float> out(2 * kit::kMixRate / 2);
    kit::MixAudio(out.data(), kit::kMixRate / 2);
    kit::DeleteSound(voice);
    kit::DeleteSound(source);
    kit::SetEffectsVolume(100);
    return Rms(out);
}

TEST(VolumeSettings, EffectsStepEquallyInDecibelsAndZeroIsSilent) {
    const double full = EffectRms(100);
    ASSERT_GT(full, 0.001) << "the sound was not heard at all";
    for (const Step& step : kSteps) {
        EXPECT_NEAR(Db(EffectRms(step.percent)) - Db(full), step.db, kToleranceDb)
            << step.percent << " %";
    }
    EXPECT_EQ(EffectRms(0), 0.0);
}

int g_masterLevel = 0;
int RecordLevel(int level) {
    g_masterLevel = level;
    return 0;
}

// The master level the music settles on at a setting, paused or not, as the player library
// is told it.
int SettledMasterLevel(int percent, bool paused) {
    g_music = MusicState();
    MidiPlayer::Get().table.GGS4SetMasterVolume = RecordLevel;
    SetMusicVolume(percent);
    HoldMusic(paused);
    for (int frame = 0; frame < 120; ++frame) {
        UpdateMusic();
    }
    ReleaseMidiPlayer();
    g_music = MusicState();
    return g_masterLevel;
}

class MusicVolume : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetWindowActiveForTest(true);
        const std::string bgm = (test::SourceDir() / "res/bgm").string();
        engine_ = midi::FluidEngine::Create(midi::SoundFontCandidates(bgm));
        if (!engine_) {
            GTEST_SKIP() << "no General MIDI SoundFont installed";
        }
        auto song = midi::ReadMidiFile(bgm + "/seaward.mid");
        ASSERT_TRUE(song.has_value());
        song_ = std::make_shared<midi::Song>(*song);
    }

    // The first four seconds of the background piece, as the synth plays them at a setting.
    double MusicRms(int percent, bool paused = false) {
        engine_->SetGain(midi::GainForMasterLevel(SettledMasterLevel(percent, paused)));
        engine_->ResetChannels();
        midi::Sequencer sequencer(midi::kSampleRate);
        sequencer.Play(song_, {}, *engine_);
        constexpr int kBlock = 4800;
        std::vector<float> left(kBlock);
        std::vector<float> right(kBlock);
        std::vector<float> heard;
        for (int block = 0; block < 40; ++block) {
            sequencer.Render(*engine_, left.data(), right.data(), kBlock);
            heard.insert(heard.end(), left.begin(), left.end());
        }
        return Rms(heard);
    }

    std::unique_ptr<midi::FluidEngine> engine_;
    std::shared_ptr<midi::Song> song_;
};

TEST_F(MusicVolume, StepsEquallyInDecibelsAndZeroIsSilent) {
    const double full = MusicRms(100);
    ASSERT_GT(full, 0.001) << "the piece was not heard at all";
    for (const Step& step : kSteps) {
        EXPECT_NEAR(Db(MusicRms(step.percent)) - Db(full), step.db, kToleranceDb)
            << step.percent << " %";
    }
    // Nothing is played at 0 %; what is left is the reverb's tail of the render before.
    EXPECT_EQ(midi::GainForMasterLevel(SettledMasterLevel(0, false)), 0.0f);
    EXPECT_LT(Db(MusicRms(0)) - Db(full), -80.0);
}

// Paused, the music is still there to be heard, a clear step down.
TEST_F(MusicVolume, APauseDimsTheMusicWithoutMutingIt) {
    for (const int percent : {100, 50}) {
        const double playing = MusicRms(percent);
        EXPECT_NEAR(Db(MusicRms(percent, true)) - Db(playing), kHeldMusicDb, kToleranceDb)
            << percent << " %";
    }
}

}  // namespace
