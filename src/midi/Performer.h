// The sequencer between two threads. The game hands over play, stop and gain without ever
// waiting, however long the audio thread spends inside the synthesiser; the audio thread takes
// them up at the start of its next block.
#pragma once
#include <atomic>
#include <memory>

#include "midi/Sequencer.h"

namespace midi {

class Performer {
public:
    explicit Performer(int sampleRate) : sequencer_(sampleRate) {}
    ~Performer();
    Performer(const Performer&) = delete;
    Performer& operator=(const Performer&) = delete;

    // From the game's thread. When several come between two blocks, the last play or stop wins.
    void Play(std::shared_ptr<const Song> song, const PlayOptions& options);
    void Stop();
    void SetGain(float gain);

    // From the audio thread only.
    void Render(Synth& synth, float* left, float* right, int frames);

private:
    struct Request {
        std::shared_ptr<const Song> song;  // none: stop
        PlayOptions options;
    };
    void Hand(Request* request);
    void TakeRequests(Synth& synth);

    std::atomic<Request*> pending_{nullptr};
    std::atomic<float> gain_{-1.0f};  // below zero: none asked for yet
    float appliedGain_ = -1.0f;
    Sequencer sequencer_;  // the audio thread's alone
};

}  // namespace midi
