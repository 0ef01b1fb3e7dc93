// The MIDI player's exported calls. Every call is safe in any order: before the device opens,
// after it closes, twice in a row, or with an id that was never registered.
#include <map>
#include <memory>
#include <optional>

#include "midi/MidiFile.h"
#include "midi/Output.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = -1;
constexpr int kLoopOption = 1;

class Player {
public:
    int Open() {
        if (!output_) {
            output_ = midi::Output::Open();
            if (output_) {
                output_->SetGain(midi::GainForMasterLevel(masterLevel_));
            }
        }
        return output_ ? kOk : kFailed;
    }
    void Close() { output_.reset(); }

    int Add(const char* path, int id) {
        if (path == nullptr) {
            return kFailed;
        }
        std::optional<midi::Song> song = midi::ReadMidiFile(path);
        if (!song) {
            return kFailed;
        }
        songs_[id] = std::make_shared<const midi::Song>(std::move(*song));
        return kOk;
    }

    int Play(int option, int id, int seekMs, int keyShift) {
        const auto it = songs_.find(id);
        if (!output_ || it == songs_.end()) {
            return kFailed;
        }
        midi::PlayOptions options;
        options.loop = (option & kLoopOption) != 0;
        options.seekSeconds = seekMs / 1000.0;
        options.keyShift = keyShift;
        output_->Play(it->second, options);
        return kOk;
    }

    int Stop() {
        if (!output_) {
            return kFailed;
        }
        output_->Stop();
        return kOk;
    }

    int SetMasterVolume(int level) {
        masterLevel_ = level;
        if (output_) {
            output_->SetGain(midi::GainForMasterLevel(level));
        }
        return kOk;
    }

private:
    std::map<int, std::shared_ptr<const midi::Song>> songs_;
    int masterLevel_ = -39;  // kept so that a level set before opening still applies
    std::unique_ptr<midi::Output> output_;
};

Player g_midiPlayer;

}  // namespace

#define MIDI_EXPORT extern "C" __attribute__((visibility("default")))

MIDI_EXPORT int GGS4OpenDevice(int, void*) {
    return g_midiPlayer.Open();
}

MIDI_EXPORT void GGS4CloseDevice() {
    g_midiPlayer.Close();
}

MIDI_EXPORT int GGS4AddListFromFileA(const char* path, int, int id) {
    return g_midiPlayer.Add(path, id);
}

// Fading is not offered: the pieces start and stop at once.
MIDI_EXPORT int GGS4Play(int option, int id, int seek, int, int keyShift) {
    return g_midiPlayer.Play(option, id, seek, keyShift);
}

MIDI_EXPORT int GGS4Stop(int) {
    return g_midiPlayer.Stop();
}

MIDI_EXPORT int GGS4SetMasterVolume(int level) {
    return g_midiPlayer.SetMasterVolume(level);
}
