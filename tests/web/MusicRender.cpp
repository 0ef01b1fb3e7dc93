// Renders music through the web build's synthesiser in node, for tests/web/music.test.js: our
// sequencer driving FluidSynth's wasm build as the page does, minus the page. Prints the level of
// each half second as JSON: {"windows": [[left rms, right rms, peak], ...]}.
//   rowcraft-music-render SOUNDFONT (MIDIFILE | note:0x80 | note:0x90) SECONDS LEVEL [STOP_AT]
// LEVEL is the player's master level (-39 normal, -127 silent); STOP_AT stops the piece then.
// A "note:" piece is one middle C held for a second, let go by the status byte named.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/FluidEngine.h"
#include "midi/MidiFile.h"
#include "midi/Sequencer.h"

namespace {

constexpr int kWindow = midi::kSampleRate / 2;

std::shared_ptr<const midi::Song> OneNote(std::uint8_t release) {
    midi::Song song;
    song.events = {{0.0, 0xC0, 0, 0}, {0.0, 0x90, 60, 100}, {1.0, release, 60, 0}};
    song.lengthSeconds = 1.0;
    return std::make_shared<const midi::Song>(std::move(song));
}

std::shared_ptr<const midi::Song> SongNamed(const std::string& name) {
    if (name.rfind("note:", 0) == 0) {
        return OneNote(static_cast<std::uint8_t>(std::strtol(name.c_str() + 5, nullptr, 16)));
    }
    std::optional<midi::Song> song = midi::ReadMidiFile(name);
    return song ? std::make_shared<const midi::Song>(std::move(*song)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOUNDFONT SONG SECONDS LEVEL [STOP_AT]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<midi::FluidEngine> engine = midi::FluidEngine::Create({argv[1]});
    std::shared_ptr<const midi::Song> song = SongNamed(argv[2]);
    if (!engine || !song) {
        std::fprintf(stderr, "no synthesiser or no song\n");
        return 1;
    }
    const int windows = static_cast<int>(std::atof(argv[3]) * 2);
    engine->SetGain(midi::GainForMasterLevel(std::atoi(argv[4])));
    const int stopWindow = argc > 5 ? static_cast<int>(std::atof(argv[5]) * 2) : -1;
    midi::Sequencer sequencer(midi::kSampleRate);
    midi::PlayOptions options;
    options.loop = std::string(argv[2]).rfind("note:", 0) != 0;  // a piece goes round
    sequencer.Play(song, options, *engine);
    std::vector<float> left(kWindow);
    std::vector<float> right(kWindow);
    std::printf("{\"windows\": [");
    for (int window = 0; window < windows; ++window) {
        if (window == stopWindow) {
            sequencer.Stop(*engine);
        }
        sequencer.Render(*engine, left.data(), right.data(), kWindow);
        double sumLeft = 0.0;
        double sumRight = 0.0;
        float peak = 0.0f;
        for (int i = 0; i < kWindow; ++i) {
            sumLeft += double(left[i]) * left[i];
            sumRight += double(right[i]) * right[i];
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        std::printf("%s[%.9g, %.9g, %.9g]", window > 0 ? ", " : "", std::sqrt(sumLeft / kWindow),
                    std::sqrt(sumRight / kWindow), peak);
    }
    std::printf("]}\n");
    return 0;
}
