/*
 * Turns MIDI events into stereo float samples through FluidSynth, reading its SoundFont by way of
 * SoundFontFile. Create builds settings, synthesiser and loader in that order, then keeps the
 * first SoundFont that loads. Send changes the synthesiser's state and Render draws the sound out
 * of it. Both, like Silence and ResetChannels, first ask Stopped, which turns the engine mute for
 * good once the SoundFont is found changed.
 */
#include "midi/FluidEngine.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>

namespace midi {

namespace {

// A SoundFont up to this size is loaded whole, as it always was. A larger one, such as a
// complete General MIDI set of well over a hundred megabytes, only brings in the samples of the
// instruments a piece selects, when it selects them.
constexpr std::uint64_t kLoadWholeUpTo = 32 * 1024 * 1024;

void Discard(int, const char*, void*) {}

}  // namespace

void SilenceFluidLog() {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, Discard, nullptr);
    }
}

// Each early return hands the half-built engine to the destructor, which copes with a null synth_
// or settings_.
std::unique_ptr<FluidEngine> FluidEngine::Create(const std::vector<std::string>& soundFonts) {
    SilenceFluidLog();
    std::unique_ptr<FluidEngine> engine(new FluidEngine());
    engine->settings_ = new_fluid_settings();
    if (engine->settings_ == nullptr) {
        return nullptr;
    }
    fluid_settings_setnum(engine->settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(engine->settings_, "synth.gain", kNormalGain);
    engine->synth_ = new_fluid_synth(engine->settings_);
    if (engine->synth_ == nullptr) {
        return nullptr;
    }
    // Tried before FluidSynth's own loader, which would open the file by name.
    fluid_sfloader_t* loader = NewSoundFontFileLoader(engine->settings_);
    if (loader == nullptr) {
        return nullptr;
    }
    // From here the synthesiser owns the loader and frees it when it is deleted.
    fluid_synth_add_sfloader(engine->synth_, loader);
    for (const std::string& path : soundFonts) {
        std::shared_ptr<SoundFontFile> file = SoundFontFile::Open(path);
        if (!file) {
            continue;
        }
        // Set anew for each file before it is loaded: exactly 32 MiB still loads whole, one byte
        // more loads on demand.
        fluid_settings_setint(engine->settings_, "synth.dynamic-sample-loading",
                              file->size() > kLoadWholeUpTo ? 1 : 0);
        if (fluid_synth_sfload(engine->synth_, file->key().c_str(), 1) != FLUID_FAILED) {
            // The loader finds files by key through weak pointers, so the engine must hold this
            // one for later opens to succeed.
            engine->soundFont_ = std::move(file);
            return engine;
        }
    }
    return nullptr;
}

FluidEngine::~FluidEngine() {
    if (synth_ != nullptr) {
        delete_fluid_synth(synth_);
    }
    // The synthesiser was made from these settings, so they go after it.
    if (settings_ != nullptr) {
        delete_fluid_settings(settings_);
    }
}

// Once set, stopped_ stays set, so the message is printed a single time.
bool FluidEngine::Stopped() {
    if (!stopped_ && soundFont_->Changed()) {
        stopped_ = true;
        std::fprintf(stderr,
                     "rowcraft: the SoundFont %s changed while the music played; the music "
                     "stops\n",
                     soundFont_->path().c_str());
    }
    return stopped_;
}

void FluidEngine::Send(const MidiEvent& event) {
    if (Stopped()) {
        return;
    }
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, event.data1);
            break;
        case 0x90:
            // In MIDI a note-on with velocity 0 means note-off.
            if (event.data2 == 0) {
                fluid_synth_noteoff(synth_, channel, event.data1);
            } else {
                fluid_synth_noteon(synth_, channel, event.data1, event.data2);
            }
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, event.data1, event.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, channel, event.data1, event.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, channel, event.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, event.data1);
            break;
        case 0xE0:
            // Two 7-bit halves, low one first: data1 0 and data2 64 give 8192, the centre.
            fluid_synth_pitch_bend(synth_, channel, event.data1 | (event.data2 << 7));
            break;
        default:
            break;
    }
}

void FluidEngine::Render(float* left, float* right, int frames) {
    // A sample that failed to load is one FluidSynth would play from nothing.
    if (Stopped()) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    // Offset 0 and step 1 for each side: two separate buffers, not interleaved.
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

void FluidEngine::Silence() {
    if (Stopped()) {
        return;
    }
    // Channel -1 stands for all channels.
    fluid_synth_all_sounds_off(synth_, -1);
}

void FluidEngine::ResetChannels() {
    if (Stopped()) {
        return;
    }
    fluid_synth_system_reset(synth_);
}

void FluidEngine::SetGain(float gain) {
    fluid_synth_set_gain(synth_, gain);
}

}  // namespace midi
