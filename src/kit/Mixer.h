// Internal to the kit: the software mixer's voices and the arithmetic of level, pan and rate.
#pragma once
#include <memory>
#include <vector>

namespace kit::detail {

// Decoded once at load and shared by every copy of the sound.
struct SampleData {
    std::vector<float> samples;  // interleaved L, R when stereo
    int channels = 1;            // 1 or 2
    int rate = 0;                // the file's own frames per second
    long long FrameCount() const { return static_cast<long long>(samples.size()) / channels; }
};

struct Voice {
    std::shared_ptr<const SampleData> data;
    int volume = 255;
    int pan = 0;
    int frequency = 0;
    bool playing = false;
    double position = 0.0;  // in source frames
    int silentClockMs = 0;  // clock reading up to which the silent mixer has advanced this voice
};

// Amplitude factor of a 0..255 volume: 50*log10(v/255) dB, floor -100 dB, 0 and below silent.
float VolumeGain(int volume);
// Channel factors of a pan: the channel opposite the sign loses |pan|/100 dB.
void PanGains(int pan, float* left, float* right);
// Adds the voice into interleaved stereo `out`, resampling linearly; stops it past its end.
void MixVoice(Voice& voice, float* out, int frames, int mixRate);
// Moves the voice on as if `outputFrames` had been mixed, without producing sound.
void AdvanceVoice(Voice& voice, double outputFrames, int mixRate);

}  // namespace kit::detail
