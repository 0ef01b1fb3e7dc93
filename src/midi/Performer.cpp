/*
 * Carries play, stop and gain across threads through two atomics: a slot for at most one request,
 * and a gain value. Play and Stop fill the slot; Render empties it before producing each block, so
 * the sequencer is touched on the rendering side alone.
 */
#include "midi/Performer.h"

namespace midi {

// An atomic built on a lock could make the audio thread wait, so such a platform does not compile.
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);

Performer::~Performer() {
    delete pending_.exchange(nullptr);
}

void Performer::Hand(Request* request) {
    // A request the audio thread has not taken yet is replaced: only the latest one counts.
    delete pending_.exchange(request, std::memory_order_acq_rel);
}

void Performer::Play(std::shared_ptr<const Song> song, const PlayOptions& options) {
    Hand(new Request{std::move(song), options});
}

void Performer::Stop() {
    Hand(new Request{});
}

void Performer::SetGain(float gain) {
    gain_.store(gain, std::memory_order_release);
}

void Performer::TakeRequests(Synth& synth) {
    const float gain = gain_.load(std::memory_order_acquire);
    if (gain >= 0.0f && gain != appliedGain_) {
        synth.SetGain(gain);
        appliedGain_ = gain;
    }
    // The exchange takes ownership, so a request is freed by exactly one side.
    const std::unique_ptr<Request> request(pending_.exchange(nullptr, std::memory_order_acq_rel));
    if (!request) {
        return;
    }
    if (request->song) {
        sequencer_.Play(request->song, request->options, synth);
    } else {
        sequencer_.Stop(synth);
    }
}

void Performer::Render(Synth& synth, float* left, float* right, int frames) {
    TakeRequests(synth);
    sequencer_.Render(synth, left, right, frames);
}

}  // namespace midi
