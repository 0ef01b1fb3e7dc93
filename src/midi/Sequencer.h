// Plays a song into a synthesiser, event by event, at sample accuracy. Looping goes straight
// from the last event back to the first without touching the synthesiser, so there is no gap.
#pragma once
#include <cstdint>
#include <memory>

#include "midi/MidiFile.h"

namespace midi {

// What the sequencer drives: FluidSynth in the player, a recorder in tests.
class Synth {
public:
    virtual ~Synth() = default;
    virtual void Send(const MidiEvent& event) = 0;
    // Writes `frames` frames into `left` and `right` (overwriting).
    virtual void Render(float* left, float* right, int frames) = 0;
    // Every note and every sound off at once.
    virtual void Silence() = 0;
    // Program, controllers and pitch bend back to their defaults before a new piece.
    virtual void ResetChannels() = 0;
    virtual void SetGain(float gain) = 0;
};

struct PlayOptions {
    bool loop = true;
    double seekSeconds = 0.0;
    int keyShift = 0;  // semitones, drums untouched
};

class Sequencer {
public:
    // Events sent in one Render at most. Our pieces send a few dozen at once; a file that asks
    // for more falls behind its time instead of holding up the audio thread.
    static constexpr int kMaxEventsPerRender = 512;

    explicit Sequencer(int sampleRate) : sampleRate_(sampleRate) {}

    void Play(std::shared_ptr<const Song> song, const PlayOptions& options, Synth& synth);
    void Stop(Synth& synth);
    bool IsPlaying() const { return song_ != nullptr; }
    // Renders `frames` frames, sending each event when its sample comes up (or, past the
    // limit above, in a later call).
    void Render(Synth& synth, float* left, float* right, int frames);

private:
    std::int64_t SampleOf(double seconds) const;
    void SendShifted(const MidiEvent& event, Synth& synth) const;
    // Sends the events due at the current position while `budget` lasts; false when the piece
    // has ended.
    bool SendDueEvents(Synth& synth, int& budget);

    int sampleRate_;
    std::shared_ptr<const Song> song_;
    PlayOptions options_;
    std::size_t next_ = 0;
    std::size_t catchUpEnd_ = 0;  // events before a seek point: their notes are skipped
    std::int64_t position_ = 0;
    std::int64_t length_ = 0;
};

}  // namespace midi
