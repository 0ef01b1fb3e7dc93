// What one device callback of the software mixer costs as voices pile up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "kit/Mixer.h"
#include "kit/Sound.h"

namespace {

constexpr int kCallbackFrames = 1024;

// `voices` copies of a bonus sound, restarted as they end, summed far past full scale.
void BM_MixAudio(benchmark::State& state) {
    bench::EnsureKit();
    const int source = kit::LoadSound(std::string(ROWCRAFT_SOURCE_DIR) + "/res/se/speedup.wav");
    std::vector<int> voices;
    for (int i = 0; i < state.range(0); ++i) {
        voices.push_back(kit::CopySound(source));
        kit::SetSoundFrequency(44100 + 97 * i, voices.back());
    }
    std::vector<float> out(2 * kCallbackFrames);
    for (auto _ : state) {
        for (int voice : voices) {
            if (kit::IsSoundPlaying(voice) == 0) {
                kit::PlaySoundInBackground(voice);
            }
        }
        kit::MixAudio(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    for (int voice : voices) {
        kit::DeleteSound(voice);
    }
    kit::DeleteSound(source);
    state.SetItemsProcessed(state.iterations() * kCallbackFrames);
}
BENCHMARK(BM_MixAudio)->Arg(0)->Arg(1)->Arg(16)->Arg(200)->Unit(benchmark::kMicrosecond);

// The limiter alone over one callback: a quiet mix it leaves alone, and one twice full scale.
void BM_Limiter(benchmark::State& state) {
    const float amplitude = static_cast<float>(state.range(0)) / 100.0f;
    std::vector<float> mix(2 * kCallbackFrames);
    for (int i = 0; i < kCallbackFrames; ++i) {
        mix[2 * i] = mix[2 * i + 1] = amplitude * static_cast<float>(std::sin(i * 0.0576));
    }
    kit::mix::Limiter limiter(kit::kMixRate);
    std::vector<float> out(mix.size());
    for (auto _ : state) {
        out = mix;
        limiter.Process(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCallbackFrames);
}
BENCHMARK(BM_Limiter)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
