// FluidSynth in a web page: the wasm build of FluidSynth that js-synthesizer ships runs as a
// module of its own beside the game's (web/sound.js loads it), with a memory of its own. The
// handles kept here are addresses in that memory, handed back to it and never read on this side;
// events go across as calls and the rendered samples come back as copies.
#include <emscripten.h>

#include <cstdint>

#include "midi/FluidEngine.h"

// The page's side, in JavaScript; outside any namespace, as their names are C names.
// clang-format off
EM_JS(int, FluidModuleReady, (), {
    return Module['rowcraftFluid'] ? 1 : 0;
});

// Its log would go to the page's console, where a player has no use for it.
EM_JS(int, FluidNewSettings, (int sampleRate, double gain), {
    const fluid = Module['rowcraftFluid'];
    for (let level = 0; level < 5; ++level) {
        fluid._fluid_set_log_function(level, 0, 0);
    }
    const settings = fluid._new_fluid_settings();
    if (!settings) {
        return 0;
    }
    const set = (kind, name, value) => {
        const size = fluid.lengthBytesUTF8(name) + 1;
        const text = fluid._malloc(size);
        fluid.stringToUTF8(name, text, size);
        fluid['_fluid_settings_set' + kind](settings, text, value);
        fluid._free(text);
    };
    set('num', 'synth.sample-rate', sampleRate);
    set('num', 'synth.gain', gain);
    // Every sample is read in at the start: the file is not kept in the synthesiser's memory.
    set('int', 'synth.dynamic-sample-loading', 0);
    return settings;
});

EM_JS(int, FluidNewSynth, (int settings), {
    return Module['rowcraftFluid']._new_fluid_synth(settings);
});

// The SoundFont is read from the game's files and lent to the synthesiser's own for as long as
// it takes to load, so that one copy of it stays in each memory at most.
EM_JS(int, FluidLoadSoundFont, (int synth, const char* path), {
    const fluid = Module['rowcraftFluid'];
    const lent = '/rowcraft.sf2';
    let bytes;
    try {
        bytes = FS.readFile(UTF8ToString(path));
    } catch (error) {
        return -1;
    }
    fluid.FS.writeFile(lent, bytes);
    bytes = null;
    const size = fluid.lengthBytesUTF8(lent) + 1;
    const name = fluid._malloc(size);
    fluid.stringToUTF8(lent, name, size);
    const id = fluid._fluid_synth_sfload(synth, name, 1);
    fluid._free(name);
    fluid.FS.unlink(lent);
    return id;
});

EM_JS(void, FluidDelete, (int synth, int settings), {
    const fluid = Module['rowcraftFluid'];
    if (synth) {
        fluid._delete_fluid_synth(synth);
    }
    if (settings) {
        fluid._delete_fluid_settings(settings);
    }
});

EM_JS(int, FluidCall, (int call, int synth, int a, int b, int c), {
    const names = ['_fluid_synth_noteoff', '_fluid_synth_noteon', '_fluid_synth_key_pressure',
                   '_fluid_synth_cc', '_fluid_synth_program_change',
                   '_fluid_synth_channel_pressure', '_fluid_synth_pitch_bend',
                   '_fluid_synth_all_sounds_off', '_fluid_synth_system_reset'];
    return Module['rowcraftFluid'][names[call]](synth, a, b, c);
});

EM_JS(void, FluidSetGain, (int synth, double gain), {
    Module['rowcraftFluid']._fluid_synth_set_gain(synth, gain);
});

// Rendered into the synthesiser's memory, then copied into ours.
EM_JS(void, FluidRender, (int synth, float* left, float* right, int frames), {
    const fluid = Module['rowcraftFluid'];
    const bytes = frames * 4;
    const block = fluid._malloc(2 * bytes);
    fluid._fluid_synth_write_float(synth, frames, block, 0, 1, block + bytes, 0, 1);
    const rendered = fluid.HEAPF32;
    const from = block >> 2;
    HEAPF32.set(rendered.subarray(from, from + frames), left >> 2);
    HEAPF32.set(rendered.subarray(from + frames, from + 2 * frames), right >> 2);
    fluid._free(block);
});
// clang-format on

namespace midi {

namespace {

// The calls FluidCall makes, in the order of its table.
enum class Call : int {
    NoteOff,
    NoteOn,
    KeyPressure,
    ControlChange,
    ProgramChange,
    ChannelPressure,
    PitchBend,
    AllSoundsOff,
    SystemReset,
};

int Address(const void* handle) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(handle));
}

template <typename Handle>
Handle* AsHandle(int address) {
    return reinterpret_cast<Handle*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

// Nothing to silence here: the synthesiser's log is turned off as each one is made.
void SilenceFluidLog() {}

std::unique_ptr<FluidEngine> FluidEngine::Create(const std::vector<std::string>& soundFonts) {
    if (!FluidModuleReady()) {
        return nullptr;  // the page could not load the synthesiser: the music stays silent
    }
    std::unique_ptr<FluidEngine> engine(new FluidEngine());
    engine->settings_ = AsHandle<fluid_settings_t>(FluidNewSettings(kSampleRate, kNormalGain));
    if (engine->settings_ == nullptr) {
        return nullptr;
    }
    engine->synth_ = AsHandle<fluid_synth_t>(FluidNewSynth(Address(engine->settings_)));
    if (engine->synth_ == nullptr) {
        return nullptr;
    }
    for (const std::string& path : soundFonts) {
        if (FluidLoadSoundFont(Address(engine->synth_), path.c_str()) >= 0) {
            return engine;
        }
    }
    return nullptr;
}

FluidEngine::~FluidEngine() {
    FluidDelete(Address(synth_), Address(settings_));
}

// The page's files are its own: nothing changes a SoundFont under the music.
bool FluidEngine::Stopped() {
    return stopped_;
}

void FluidEngine::Send(const MidiEvent& event) {
    const int synth = Address(synth_);
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
        case 0x80:
            FluidCall(int(Call::NoteOff), synth, channel, event.data1, 0);
            break;
        case 0x90:
            FluidCall(int(event.data2 == 0 ? Call::NoteOff : Call::NoteOn), synth, channel,
                      event.data1, event.data2);
            break;
        case 0xA0:
            FluidCall(int(Call::KeyPressure), synth, channel, event.data1, event.data2);
            break;
        case 0xB0:
            FluidCall(int(Call::ControlChange), synth, channel, event.data1, event.data2);
            break;
        case 0xC0:
            FluidCall(int(Call::ProgramChange), synth, channel, event.data1, 0);
            break;
        case 0xD0:
            FluidCall(int(Call::ChannelPressure), synth, channel, event.data1, 0);
            break;
        case 0xE0:
            FluidCall(int(Call::PitchBend), synth, channel, event.data1 | (event.data2 << 7), 0);
            break;
        default:
            break;
    }
}

void FluidEngine::Render(float* left, float* right, int frames) {
    if (frames <= 0) {
        return;
    }
    FluidRender(Address(synth_), left, right, frames);
}

void FluidEngine::Silence() {
    FluidCall(int(Call::AllSoundsOff), Address(synth_), -1, 0, 0);
}

void FluidEngine::ResetChannels() {
    FluidCall(int(Call::SystemReset), Address(synth_), 0, 0, 0);
}

void FluidEngine::SetGain(float gain) {
    FluidSetGain(Address(synth_), gain);
}

}  // namespace midi
