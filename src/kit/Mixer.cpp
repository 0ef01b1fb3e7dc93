#include "kit/Mixer.h"

#include <algorithm>
#include <cmath>

namespace kit::mix {

namespace {

constexpr int kMaxPan = 10000;
constexpr double kFloorDb = -100.0;
// Long enough to span a cycle of the lowest tones our sounds hold; the release then takes the
// gain back up over a few tenths of a second, too slowly to be heard as a pumping.
constexpr double kLimiterHoldSeconds = 0.02;
constexpr double kLimiterReleaseSeconds = 0.1;
constexpr float kLimiterHoldRange = 0.9f;

float DbToAmplitude(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

double Step(const Voice& voice, int mixRate) {
    return voice.frequency > 0 ? static_cast<double>(voice.frequency) / mixRate : 0.0;
}

// One channel of the source at a fractional frame, interpolated linearly.
float SampleAt(const SampleData& data, long long frame, float frac, int channel) {
    const long long frames = data.FrameCount();
    const float here = data.samples[frame * data.channels + channel];
    const float next =
        frame + 1 < frames ? data.samples[(frame + 1) * data.channels + channel] : here;
    return here + (next - here) * frac;
}

}  // namespace

float VolumeGain(int volume) {
    if (volume <= 0) {
        return 0.0f;
    }
    const int clamped = std::min(volume, 255);
    const double db = std::max(50.0 * std::log10(clamped / 255.0), kFloorDb);
    return DbToAmplitude(db);
}

void PanGains(int pan, float* left, float* right) {
    const int clamped = std::clamp(pan, -kMaxPan, kMaxPan);
    const float attenuated = DbToAmplitude(-std::abs(clamped) / 100.0);
    *left = clamped > 0 ? attenuated : 1.0f;
    *right = clamped < 0 ? attenuated : 1.0f;
}

void MixVoice(Voice& voice, float* out, int frames, int mixRate) {
    if (!voice.playing || !voice.data) {
        return;
    }
    const SampleData& data = *voice.data;
    const long long total = data.FrameCount();
    const double step = Step(voice, mixRate);
    const float gain = VolumeGain(voice.volume);
    float panLeft = 1.0f;
    float panRight = 1.0f;
    PanGains(voice.pan, &panLeft, &panRight);
    const int rightChannel = data.channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i) {
        const long long frame = static_cast<long long>(voice.position);
        if (frame >= total) {
            voice.playing = false;
            return;
        }
        const float frac = static_cast<float>(voice.position - static_cast<double>(frame));
        out[2 * i] += SampleAt(data, frame, frac, 0) * gain * panLeft;
        out[2 * i + 1] += SampleAt(data, frame, frac, rightChannel) * gain * panRight;
        voice.position += step;
    }
    if (voice.position >= static_cast<double>(total)) {
        voice.playing = false;
    }
}

void AdvanceVoice(Voice& voice, double outputFrames, int mixRate) {
    if (!voice.playing || !voice.data) {
        return;
    }
    voice.position += outputFrames * Step(voice, mixRate);
    if (voice.position >= static_cast<double>(voice.data->FrameCount())) {
        voice.playing = false;
    }
}

Limiter::Limiter(int mixRate)
    : holdFrames_(static_cast<int>(kLimiterHoldSeconds * mixRate)),
      releasePerFrame_(static_cast<float>(std::exp(-1.0 / (kLimiterReleaseSeconds * mixRate)))) {}

void Limiter::Process(float* out, int frames) {
    for (int i = 0; i < frames; ++i) {
        float* frame = out + 2 * i;
        Follow(std::max(std::fabs(frame[0]), std::fabs(frame[1])));
        if (envelope_ > 0.0f) {
            const float gain = kLimiterThreshold / envelope_;
            frame[0] *= gain;
            frame[1] *= gain;
        }
    }
}

// The envelope never falls below the frame's own peak, so no frame leaves above the threshold.
void Limiter::Follow(float peak) {
    if (peak > envelope_) {
        if (peak > kLimiterThreshold) {
            envelope_ = peak;
            holdLeft_ = holdFrames_;
        }
        return;
    }
    if (envelope_ == 0.0f) {
        return;
    }
    // A tone's sampled crests differ slightly from cycle to cycle; while they come near the
    // envelope the level is still there, and the gain stays put.
    if (peak >= envelope_ * kLimiterHoldRange) {
        holdLeft_ = holdFrames_;
        return;
    }
    if (holdLeft_ > 0) {
        --holdLeft_;
        return;
    }
    envelope_ = std::max(envelope_ * releasePerFrame_, peak);
    if (envelope_ <= kLimiterThreshold) {
        envelope_ = 0.0f;  // the gain has come back to exactly one
    }
}

}  // namespace kit::mix
