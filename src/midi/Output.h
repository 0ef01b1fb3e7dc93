// The synthesiser, its sequencer and where the sound goes: a FluidSynth audio driver when one
// opens, otherwise a thread that plays to nowhere at the real pace.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "midi/FluidEngine.h"
#include "midi/Sequencer.h"

typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace midi {

class Output {
public:
    // Nothing when no SoundFont loads; a missing sound card is not a failure.
    static std::unique_ptr<Output> Open();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Play(std::shared_ptr<const Song> song, const PlayOptions& options);
    void Stop();
    void SetGain(float gain);
    bool HasSoundCard() const { return driver_ != nullptr; }

private:
    explicit Output(std::unique_ptr<FluidEngine> engine);
    static int FeedDriver(void* self, int frames, int nfx, float* fx[], int nout, float* out[]);
    void Render(float* left, float* right, int frames);
    void StartDriver();
    void PlayToNowhere();

    std::unique_ptr<FluidEngine> engine_;
    Sequencer sequencer_{kSampleRate};
    std::mutex mutex_;  // the sequencer and synth between the game and the audio thread
    fluid_audio_driver_t* driver_ = nullptr;
    std::thread nowhere_;
    std::condition_variable wake_;
    bool closing_ = false;
};

}  // namespace midi
