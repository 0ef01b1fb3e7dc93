// The synthesiser, its sequencer and where the sound goes: a FluidSynth audio driver when one
// opens, otherwise a thread that plays to nowhere at the real pace. In a web page (OutputWeb.cpp)
// the page's audio node asks for the blocks instead, and no thread is started.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/FluidEngine.h"
#include "midi/Performer.h"

typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace midi {

class Output {
public:
    // Nothing when no SoundFont looks usable; a missing sound card is not a failure. The
    // SoundFont itself loads on a thread of its own, so opening takes no longer with a large
    // one: the music joins once it is in, from the piece asked for last. (A page opens before
    // its SoundFont has come, and the music joins once the page has put it in place.)
    static std::unique_ptr<Output> Open();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // None of these waits for the synthesiser.
    void Play(std::shared_ptr<const Song> song, const PlayOptions& options);
    void Stop();
    void SetGain(float gain);
    // The next `frames` frames of music: what the sound device asks for, from its side alone.
    void RenderBlock(float* left, float* right, int frames);

private:
    Output() = default;
    void Load(const std::vector<std::string>& soundFonts);
    static int FeedDriver(void* self, int frames, int nfx, float* fx[], int nout, float* out[]);
    void StartDriver();
    void PlayToNowhere();

    Performer performer_{kSampleRate};
    // Both set by the loading thread before any audio thread starts, and left alone after.
    std::unique_ptr<FluidEngine> engine_;
    fluid_audio_driver_t* driver_ = nullptr;
    std::thread loader_;
    std::thread nowhere_;
    std::mutex closeMutex_;  // `closing_` between the destructor and the nowhere thread
    std::condition_variable wake_;
    bool closing_ = false;
};

}  // namespace midi
