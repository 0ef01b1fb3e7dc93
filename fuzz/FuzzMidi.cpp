// MIDI files read from any bytes, the way our player library registers them, and a registered
// piece played through the sequencer into a stand-in synthesiser.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "midi/MidiFile.h"
#include "midi/Sequencer.h"

namespace {

class NullSynth : public midi::Synth {
public:
    void Send(const midi::MidiEvent&) override { ++sent; }
    void Render(float* left, float* right, int frames) override {
        for (int i = 0; i < frames; ++i) {
            left[i] = right[i] = 0.0f;
        }
    }
    void Silence() override {}
    void ResetChannels() override {}
    void SetGain(float) override {}
    long sent = 0;
};

constexpr int kRate = 48000;
constexpr int kBlockFrames = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes that do not parse as a piece are an ordinary outcome, so the run ends without a
    // failure.
    std::optional<midi::Song> song = midi::ParseMidi(std::vector<std::uint8_t>(data, data + size));
    if (!song) {
        return 0;
    }
    double previous = 0.0;
    for (const midi::MidiEvent& event : song->events) {
        // The first event is measured against 0, so a negative time fails; equal times pass. The
        // negated comparison also catches a NaN time, which a plain less-than would let through.
        if (!(event.seconds >= previous) || event.seconds > song->lengthSeconds) {
            fuzz::Fail("events out of order or past the end of the piece");
        }
        previous = event.seconds;
    }
    NullSynth synth;
    midi::Sequencer sequencer(kRate);
    midi::PlayOptions options;
    // The input's length picks the options, so the same input replays the same way: a seek of 0 to
    // 6 seconds and a shift of -12 to 12. A size of 30 gives 2 seconds and 5 - 12 = -7; the cast
    // comes first because an unsigned subtraction would wrap.
    options.seekSeconds = size % 7;
    options.keyShift = int(size % 25) - 12;
    // The song is moved from here, so the checks on its events have to come before this.
    sequencer.Play(std::make_shared<const midi::Song>(std::move(*song)), options, synth);
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    // Eight blocks are 32768 frames, about 0.68 seconds at this rate.
    for (int block = 0; block < 8; ++block) {
        sequencer.Render(synth, left.data(), right.data(), kBlockFrames);
    }
    return 0;
}
