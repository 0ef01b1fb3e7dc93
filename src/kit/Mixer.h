// The software mixer's arithmetic, apart from any device: voices, level, pan and rate, and
// the limiter at the end of the mix. The sound code mixes with it; tests check the mix by it.
#pragma once
#include <memory>
#include <vector>

namespace kit::mix {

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

// The mix's last stage: keeps the sum of many voices under kLimiterThreshold by turning the whole
// mix down, both channels alike, instead of clipping it. The gain drops at once to what the
// loudest frame needs (without looking ahead, which would delay every sound, nothing slower can
// promise the ceiling), holds while the level stays up so a steady tone is not modulated within
// its cycle, then comes back smoothly. Output that never passes the threshold is not touched.
// The threshold sits just under full scale: only a sum that would clip is turned down, and a
// single voice, even a full-scale one, keeps its level to within 0.1 dB.
constexpr float kLimiterThreshold = 0.99f;

class Limiter {
public:
    explicit Limiter(int mixRate);
    // Limits interleaved stereo `out` in place, carrying its envelope from one call to the next.
    void Process(float* out, int frames);

private:
    void Follow(float peak);

    int holdFrames_;
    float releasePerFrame_;
    float envelope_ = 0.0f;  // the level the gain is set for; 0 while at or under the threshold
    int holdLeft_ = 0;
};

}  // namespace kit::mix
