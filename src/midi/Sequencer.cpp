/*
 * Walks a song's events in step with a sample position. Play sets the position and finds the
 * events before a seek point; Render then alternates between sending what is due and rendering up
 * to the next event, so each block is cut into pieces at event boundaries.
 */
#include "midi/Sequencer.h"

#include <algorithm>
#include <cmath>

namespace midi {

namespace {

constexpr std::uint8_t kDrumChannel = 9;

bool IsNote(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

}  // namespace

// Every comparison of times goes through this one rounding, so an event and a position agree to
// the sample. At 44100 samples a second, 0.5 seconds is sample 22050.
std::int64_t Sequencer::SampleOf(double seconds) const {
    return static_cast<std::int64_t>(std::llround(seconds * sampleRate_));
}

void Sequencer::SendShifted(const MidiEvent& event, Synth& synth) const {
    if (options_.keyShift == 0 || !IsNote(event.status) || (event.status & 0x0F) == kDrumChannel) {
        synth.Send(event);
        return;
    }
    const int note = event.data1 + options_.keyShift;
    // Note 120 shifted by 10 would be 130, outside MIDI's range, so it is dropped. Its note-off
    // shifts alike and is dropped too.
    if (note < 0 || note > 127) {
        return;
    }
    MidiEvent shifted = event;
    shifted.data1 = static_cast<std::uint8_t>(note);
    synth.Send(shifted);
}

void Sequencer::Play(std::shared_ptr<const Song> song, const PlayOptions& options, Synth& synth) {
    synth.Silence();
    synth.ResetChannels();
    song_ = std::move(song);
    options_ = options;
    length_ = SampleOf(song_->lengthSeconds);
    position_ = std::clamp<std::int64_t>(SampleOf(options.seekSeconds), 0, length_);
    next_ = 0;
    // A start part-way in still needs the programs and controllers set before that point; they
    // go out with the first rendered frames, within the same limit as any other event.
    const auto& events = song_->events;
    const auto firstAfterSeek = std::lower_bound(
        events.begin(), events.end(), position_,
        [this](const MidiEvent& e, std::int64_t at) { return SampleOf(e.seconds) < at; });
    catchUpEnd_ = static_cast<std::size_t>(firstAfterSeek - events.begin());
}

void Sequencer::Stop(Synth& synth) {
    song_.reset();
    synth.Silence();
}

bool Sequencer::SendDueEvents(Synth& synth, int& budget) {
    const auto& events = song_->events;
    for (;;) {
        while (budget > 0 && next_ < events.size() &&
               SampleOf(events[next_].seconds) <= position_) {
            const MidiEvent& event = events[next_];
            // Skipped notes still use up budget, which bounds the work of a long seek as well.
            if (next_ >= catchUpEnd_ || !IsNote(event.status)) {
                SendShifted(event, synth);
            }
            ++next_;
            --budget;
        }
        if (budget == 0 || next_ < events.size() || position_ < length_) {
            return true;
        }
        // A piece without length cannot go round.
        if (!options_.loop || length_ <= 0) {
            return false;
        }
        // Subtracting keeps any overshoot left by a spent budget: position 1030 in a piece of 1000
        // samples goes on at 30.
        position_ -= length_;
        next_ = 0;
        catchUpEnd_ = 0;
    }
}

void Sequencer::Render(Synth& synth, float* left, float* right, int frames) {
    int budget = kMaxEventsPerRender;
    int done = 0;
    while (done < frames) {
        std::int64_t chunk = frames - done;
        if (song_ != nullptr) {
            if (!SendDueEvents(synth, budget)) {
                song_.reset();  // the last notes ring out
                continue;
            }
            // With the budget spent, the rest of the block plays and the due events wait.
            if (budget > 0) {
                const std::int64_t nextAt =
                    next_ < song_->events.size() ? SampleOf(song_->events[next_].seconds) : length_;
                // Due events are already sent, so the next one lies ahead and the chunk is at
                // least one frame. With 512 frames wanted and an event 100 ahead, 100 are
                // rendered, then the event is sent.
                chunk = std::min(chunk, nextAt - position_);
            }
            position_ += chunk;
        }
        synth.Render(left + done, right + done, static_cast<int>(chunk));
        done += static_cast<int>(chunk);
    }
}

}  // namespace midi
