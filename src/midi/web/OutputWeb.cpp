// Music in a web page. The page's audio node (web/sound.js) asks for each block when it needs one,
// on the page's own thread between frames, as a sound card's driver asks on the desktop: the
// sequencer so keeps the audio clock's time, block by block, whatever the frames do. A page
// fetches its SoundFont after its first picture; the player opens without it and the music joins
// once it is in, from the piece asked for last, as on the desktop.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "midi/Output.h"
#include "midi/SoundFonts.h"

// The page's side, in JavaScript; outside any namespace, as their names are C names.
// clang-format off
EM_JS(int, StartMusicNode, (midi::Output* output, int sampleRate, int frames), {
    const sound = Module['rowcraftSound'];
    return sound && sound.startMusic(output, sampleRate, frames) ? 1 : 0;
});

EM_JS(void, StopMusicNode, (midi::Output* output), {
    const sound = Module['rowcraftSound'];
    if (sound) {
        sound.stopMusic(output);
    }
});

// True once after the page has put a SoundFont in place.
EM_JS(int, TakeSoundFontArrival, (midi::Output* output), {
    const sound = Module['rowcraftSound'];
    return sound && sound.takeSoundFontArrival(output) ? 1 : 0;
});

EM_JS(void, DeliverMusicBlock, (const float* left, const float* right, int frames), {
    Module['rowcraftSound'].deliverMusic(HEAPF32.subarray(left >> 2, (left >> 2) + frames),
                                         HEAPF32.subarray(right >> 2, (right >> 2) + frames));
});
// clang-format on

namespace midi {

namespace {

// What the node asks for at once: 85 ms at 48 kHz. A page's frame can take tens of milliseconds
// on a slow machine, and a shorter block would run dry behind it; the music's start may come
// that much later, which nobody hears.
constexpr int kNodeBlock = 4096;

std::vector<std::string> UsableSoundFonts() {
    std::vector<std::string> usable;
    for (const std::string& path : SoundFontCandidates()) {
        if (LooksLikeSoundFont(path)) {
            usable.push_back(path);
        }
    }
    return usable;
}

}  // namespace

std::unique_ptr<Output> Output::Open() {
    std::unique_ptr<Output> output(new Output());
    output->StartDriver();
    const std::vector<std::string> usable = UsableSoundFonts();
    if (!usable.empty()) {
        output->Load(usable);
    }
    return output;
}

// A SoundFont whose header looked right but whose body does not load leaves the music silent.
void Output::Load(const std::vector<std::string>& soundFonts) {
    engine_ = FluidEngine::Create(soundFonts);
}

// Without a node (a page without sound) the music is not played, and nothing waits for it.
void Output::StartDriver() {
    StartMusicNode(this, kSampleRate, kNodeBlock);
}

Output::~Output() {
    StopMusicNode(this);
}

// Until a SoundFont is in, the music waits: the piece asked for last starts when it comes.
void Output::RenderBlock(float* left, float* right, int frames) {
    if (!engine_ && TakeSoundFontArrival(this)) {
        Load(UsableSoundFonts());
    }
    if (!engine_) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    performer_.Render(*engine_, left, right, frames);
}

}  // namespace midi

// The page's music node asks for its next block here.
extern "C" EMSCRIPTEN_KEEPALIVE void RowcraftRenderMusic(midi::Output* output, int frames) {
    std::vector<float> left(static_cast<std::size_t>(frames));
    std::vector<float> right(static_cast<std::size_t>(frames));
    output->RenderBlock(left.data(), right.data(), frames);
    DeliverMusicBlock(left.data(), right.data(), frames);
}
