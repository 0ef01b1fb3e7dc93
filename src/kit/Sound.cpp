// Sounds behind int handles and the device that feeds our mixer. Every voice lives in one table
// guarded by one mutex: the device callback mixes under it, the game thread changes voices
// under it.
#include "kit/Sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/KitState.h"
#include "kit/Mixer.h"
#include "kit/SdlFailure.h"
#include "kit/SoundDevice.h"

namespace kit {

namespace {

using detail::AudioDevice;
using detail::SoundTable;

using mix::SampleData;
using mix::Voice;

struct WavDeleter {
    void operator()(Uint8* buffer) const { SDL_FreeWAV(buffer); }
};
using WavBuffer = std::unique_ptr<Uint8, WavDeleter>;

struct CvtBufferDeleter {
    void operator()(Uint8* buffer) const { SDL_free(buffer); }
};

void FeedDevice(void*, Uint8* stream, int bytes) {
    MixAudio(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// Converts the file's samples once to float, keeping mono as mono and folding more than two
// channels down to stereo; the rate stays the file's own (the mixer resamples).
std::shared_ptr<SampleData> Decode(const SDL_AudioSpec& spec, const Uint8* bytes, Uint32 length) {
    if (spec.freq <= 0 || spec.channels == 0) {
        return nullptr;
    }
    const int channels = spec.channels == 1 ? 1 : 2;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, channels,
                          spec.freq) < 0) {
        return nullptr;
    }
    cvt.len = static_cast<int>(length);
    std::unique_ptr<Uint8, CvtBufferDeleter> work(
        static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(length) * std::max(cvt.len_mult, 1))));
    if (!work) {
        return nullptr;
    }
    if (length > 0) {  // an empty data chunk may come without a buffer
        std::memcpy(work.get(), bytes, length);
    }
    cvt.buf = work.get();
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        return nullptr;
    }
    const int converted = cvt.needed ? cvt.len_cvt : cvt.len;
    auto data = std::make_shared<SampleData>();
    data->channels = channels;
    data->rate = spec.freq;
    const size_t count = static_cast<size_t>(converted) / sizeof(float);
    data->samples.resize(count - count % channels);
    if (!data->samples.empty()) {
        std::memcpy(data->samples.data(), work.get(), data->samples.size() * sizeof(float));
    }
    // A float file may hold anything; one NaN would silence every voice mixed with it.
    for (float& sample : data->samples) {
        sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
    }
    return data;
}

// SDL allocates what a chunk header claims before it reads the chunk, so a short file claiming
// gigabytes costs gigabytes. Chunk lengths are cut to the bytes the file really holds, which
// reads a truncated file the way SDL would anyway.
void ClampChunkLengths(std::vector<Uint8>& bytes) {
    auto clamp = [&bytes](std::size_t at) {
        const std::size_t rest = bytes.size() - std::min(bytes.size(), at + 4);
        Uint32 claimed = 0;
        std::memcpy(&claimed, &bytes[at], 4);
        claimed = SDL_SwapLE32(claimed);
        const Uint32 held = Uint32(std::min<std::size_t>(rest, 0xFFFFFFFFu));
        const Uint32 length = std::min(claimed, held);
        const Uint32 stored = SDL_SwapLE32(length);
        std::memcpy(&bytes[at], &stored, 4);
        return length;
    };
    if (bytes.size() < 12) {
        return;
    }
    clamp(4);  // the RIFF chunk
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const Uint32 length = clamp(at + 4);
        at += 8 + std::size_t(length) + (length & 1);
    }
}

// A minute and a half of CD sound; ours are seconds. Decoding to float takes up to eight times
// the file's size again, so the cap is well below the one for other assets.
constexpr std::size_t kMaxWavBytes = std::size_t(16) << 20;

std::shared_ptr<SampleData> LoadWav(const std::string& path) {
    std::vector<Uint8> bytes;
    if (!ReadAssetFile(path, &bytes, kMaxWavBytes)) {
        return nullptr;
    }
    ClampChunkLengths(bytes);
    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 length = 0;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (source == nullptr || SDL_LoadWAV_RW(source, 1, &spec, &raw, &length) == nullptr) {
        detail::LogSdlFailure("SDL_LoadWAV_RW");
        return nullptr;
    }
    WavBuffer buffer(raw);
    return Decode(spec, buffer.get(), length);
}

// Caller holds the table's mutex.
Voice* FindVoice(int sound) {
    auto it = detail::g_kit.sound.table.voices.find(sound);
    return it == detail::g_kit.sound.table.voices.end() ? nullptr : &it->second;
}

int AddVoice(Voice voice) {
    const int handle = detail::g_kit.sound.table.nextHandle++;
    detail::g_kit.sound.table.voices.emplace(handle, std::move(voice));
    return handle;
}

// Runs `change` on the sound's voice under the lock; -1 when there is no such sound.
template <typename Change>
int WithVoice(int sound, Change change) {
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    Voice* voice = FindVoice(sound);
    if (voice == nullptr) {
        return -1;
    }
    return change(*voice);
}

}  // namespace

namespace detail {

AudioDevice::~AudioDevice() {
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<AudioDevice> AudioDevice::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogSdlFailure("SDL_InitSubSystem (audio)");
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = FeedDevice;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        LogSdlFailure("SDL_OpenAudioDevice");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(id, 0);
    return std::unique_ptr<AudioDevice>(new AudioDevice(id));
}

}  // namespace detail

int LoadSound(const std::string& path) {
    std::shared_ptr<SampleData> data = LoadWav(path);
    if (!data) {
        return -1;
    }
    Voice voice;
    voice.frequency = data->rate;
    voice.data = std::move(data);
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    return AddVoice(std::move(voice));
}

int CopySound(int sound) {
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    const Voice* source = FindVoice(sound);
    if (source == nullptr) {
        return -1;
    }
    Voice copy;
    copy.data = source->data;
    copy.frequency = source->data->rate;
    return AddVoice(std::move(copy));
}

int SetSoundPan(int pan, int sound) {
    return WithVoice(sound, [pan](Voice& voice) {
        voice.pan = std::clamp(pan, -10000, 10000);
        return 0;
    });
}

int SetSoundVolume(int volume, int sound) {
    return WithVoice(sound, [volume](Voice& voice) {
        voice.volume = std::clamp(volume, 0, 255);
        return 0;
    });
}

int GetSoundFrequency(int sound) {
    return WithVoice(sound, [](Voice& voice) { return voice.frequency; });
}

int SetSoundFrequency(int frequency, int sound) {
    return WithVoice(sound, [frequency](Voice& voice) {
        if (frequency <= 0) {
            return -1;
        }
        voice.frequency = frequency;
        return 0;
    });
}

int PlaySoundInBackground(int sound) {
    const int now = GetNowMs();
    return WithVoice(sound, [now](Voice& voice) {
        voice.position = 0.0;
        voice.playing = voice.data->FrameCount() > 0;
        voice.silentClockMs = now;
        return 0;
    });
}

int IsSoundPlaying(int sound) {
    return WithVoice(sound, [](Voice& voice) { return voice.playing ? 1 : 0; });
}

int DeleteSound(int sound) {
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    return detail::g_kit.sound.table.voices.erase(sound) == 1 ? 0 : -1;
}

int PlayOneOffSound(const std::string& path) {
    DeleteSound(detail::g_kit.sound.table.oneOff);
    detail::g_kit.sound.table.oneOff = LoadSound(path);
    if (detail::g_kit.sound.table.oneOff == -1) {
        return -1;
    }
    return PlaySoundInBackground(detail::g_kit.sound.table.oneOff);
}

bool IsOneOffSoundPlaying() {
    return IsSoundPlaying(detail::g_kit.sound.table.oneOff) == 1;
}

void MixAudio(float* out, int frames) {
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    {
        std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
        if (detail::g_kit.sound.table.paused) {
            return;  // voices keep their places until resumed
        }
        for (auto& [handle, voice] : detail::g_kit.sound.table.voices) {
            mix::MixVoice(voice, out, frames, kMixRate);
        }
        if (detail::g_kit.sound.table.effectsGain != 1.0f) {
            for (float* sample = out; sample != out + 2 * static_cast<size_t>(frames); ++sample) {
                *sample *= detail::g_kit.sound.table.effectsGain;
            }
        }
        detail::g_kit.sound.table.limiter.Process(out, frames);
    }
}

void SetSoundsPaused(bool paused) {
    const int now = GetNowMs();
    // The silent mixer goes on from now, not from when the pause began.
    detail::AdvanceSilentMixer();
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    detail::g_kit.sound.table.paused = paused;
    for (auto& [handle, voice] : detail::g_kit.sound.table.voices) {
        voice.silentClockMs = now;
    }
}

bool SoundsPaused() {
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    return detail::g_kit.sound.table.paused;
}

double VolumeSettingDecibels(int percent) {
    return (std::clamp(percent, 1, 100) - 100) * kVolumeDbPerPercent;
}

float VolumeSettingGain(int percent) {
    if (percent <= 0) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, VolumeSettingDecibels(percent) / 20.0));
}

void SetEffectsVolume(int percent) {
    const float gain = VolumeSettingGain(percent);
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    detail::g_kit.sound.table.effectsGain = gain;
}

bool HasAudioDevice() {
    return detail::g_kit.sound.device != nullptr;
}

namespace detail {

void StartAudio(bool headless) {
    if (!headless && !detail::g_kit.sound.device) {
        if (!detail::g_kit.sound.quietAlsa) {
            detail::g_kit.sound.quietAlsa = std::make_unique<detail::QuietAlsa>();
        }
        detail::g_kit.sound.device = AudioDevice::Open();
    }
}

// Ending the kit releases every sound, as it releases every image.
void StopAudio() {
    detail::g_kit.sound.device.reset();
    detail::g_kit.sound.quietAlsa.reset();
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    detail::g_kit.sound.table.voices.clear();
    detail::g_kit.sound.table.oneOff = -1;
    detail::g_kit.sound.table.limiter = mix::Limiter(kMixRate);
    detail::g_kit.sound.table.paused = false;
    detail::g_kit.sound.table.effectsGain = 1.0f;
}

void AdvanceSilentMixer() {
    if (DeviceFeedsVoices()) {
        return;
    }
    const int now = GetNowMs();
    std::lock_guard<std::mutex> lock(detail::g_kit.sound.table.mutex);
    for (auto& [handle, voice] : detail::g_kit.sound.table.voices) {
        if (detail::g_kit.sound.table.paused) {
            voice.silentClockMs = now;  // a pause is no time played
            continue;
        }
        if (!voice.playing) {
            continue;
        }
        const int elapsed = now - voice.silentClockMs;
        voice.silentClockMs = now;
        if (elapsed > 0) {
            AdvanceVoice(voice, elapsed * (kMixRate / 1000.0), kMixRate);
        }
    }
}

}  // namespace detail

}  // namespace kit
