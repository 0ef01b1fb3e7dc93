// FluidSynth with a General MIDI SoundFont, as a synthesiser the sequencer can drive.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "midi/Sequencer.h"
#include "midi/SoundFontFile.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace midi {

constexpr int kSampleRate = 48000;
// The synthesiser's gain at the game's normal level: loud enough over the effects yet clear of
// clipping with every part playing.
constexpr float kNormalGain = 0.8f;

// Keeps FluidSynth from printing: a machine without a sound card must stay quiet.
void SilenceFluidLog();

class FluidEngine : public Synth {
public:
    // Nothing when no candidate SoundFont loads or the synthesiser cannot be made.
    static std::unique_ptr<FluidEngine> Create(const std::vector<std::string>& soundFonts);
    ~FluidEngine() override;
    FluidEngine(const FluidEngine&) = delete;
    FluidEngine& operator=(const FluidEngine&) = delete;

    void Send(const MidiEvent& event) override;
    void Render(float* left, float* right, int frames) override;
    void Silence() override;
    void ResetChannels() override;
    void SetGain(float gain) override;

    fluid_settings_t* settings() const { return settings_; }
    // True once the SoundFont changed under the music: from then on it is silent, and
    // FluidSynth, which may hold samples that failed to load, is left alone.
    bool Stopped();

private:
    FluidEngine() = default;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::shared_ptr<SoundFontFile> soundFont_;  // outlives the synthesiser, which reads it
    bool stopped_ = false;
};

// Synth gain of a master level: -39 is the game's normal level, each step down a decibel, and
// -127 (the bottom of the scale) or below is silence.
float GainForMasterLevel(int level);

}  // namespace midi
