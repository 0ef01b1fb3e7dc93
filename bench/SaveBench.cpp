// Reading and writing a long items file, what a save costs the frame that asks for it, and
// reading a harbour's answer of souls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchWorld.h"
#include "ScratchFolder.h"
#include "base/Folders.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "seaclient/HarbourAnswer.h"
#include "world/Item.h"
#include "world/World.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder whose save/ is the game's save folder while it lives, holding items.dat with
// `souls` lines.
class SoulsFolder {
public:
    explicit SoulsFolder(int souls) : scratch_({.prefix = "rowcraft-bench"}) {
        SetSaveFolder((scratch_.path() / "save").string());
        fs::create_directories(SaveFolder());
        std::ofstream out(records::ItemsPath());
        std::mt19937 random(7);
        std::uniform_real_distribution<double> along(0.0, 2'000'000.0);
        std::uniform_real_distribution<double> across(250.0, 600.0);
        for (int i = 0; i < souls; ++i) {
            out << along(random) << ',' << across(random) << ',' << i % 2 << ',' << i << ",1.5,\n";
        }
    }

    // The souls read into a cleared world and joined to it, as at start-up.
    void LoadIntoTheWorld() const {
        ClearWorld();
        LoadItems();
        UpdateObjects();
    }

private:
    test::ScratchFolder scratch_;
    FoldersKept kept_;  // goes before the folder itself
};

constexpr int kSouls = 100'000;

void BM_LoadItems(benchmark::State& state) {
    bench::EnsureKit();
    SoulsFolder folder(kSouls);
    for (auto _ : state) {
        folder.LoadIntoTheWorld();
    }
    state.counters["souls"] = kSouls;
}
BENCHMARK(BM_LoadItems)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole write, waited for, as at exit.
void BM_SaveItems(benchmark::State& state) {
    bench::EnsureKit();
    SoulsFolder folder(kSouls);
    folder.LoadIntoTheWorld();
    for (auto _ : state) {
        SaveItems();
        FinishSaves();
    }
    state.counters["souls"] = kSouls;
}
BENCHMARK(BM_SaveItems)->Unit(benchmark::kMillisecond)->Iterations(5);

// Only what the game thread pays when a new soul joins during play and the items file is
// rewritten in the background.
void BM_SaveItemsFrameStall(benchmark::State& state) {
    bench::EnsureKit();
    SoulsFolder folder(kSouls);
    folder.LoadIntoTheWorld();
    ResetSaves();  // as at start-up: the saves hear of the souls boats leave
    UpdateSaves();
    FinishSaves();
    double worst = 0.0;
    for (auto _ : state) {
        // A boat ends: its soul waits to join the world, and the frame after it has joined,
        // the souls are snapshot and handed to the writer.
        LeaveSoul(new CItem(1000.0, 400.0, 0));
        UpdateSaves();
        UpdateObjects();
        const auto start = std::chrono::steady_clock::now();
        UpdateSaves();
        const auto stalled = std::chrono::steady_clock::now() - start;
        FinishSaves();
        const double seconds = std::chrono::duration<double>(stalled).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    state.counters["souls"] = kSouls;
    state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(BM_SaveItemsFrameStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A full fetch's answer, written as the harbour writes it (keys sorted, every number exact), read
// into souls.
void BM_ReadSoulsAnswer(benchmark::State& state) {
    auto exact = [](double value) {
        char text[64];
        return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(0.0, 2'000'000.0);
    std::uniform_real_distribution<double> across(seas::kMinSoulY, seas::kMaxSoulY);
    std::string text = "{\"souls\":[";
    for (std::size_t i = 0; i < seas::kMaxSoulsPerFetch; ++i) {
        const double x = along(random);
        text += (i > 0 ? ",{\"type\":" : "{\"type\":") + std::to_string(i % 2) +
                ",\"value\":" + exact(SoulValueAtBirth(x)) + ",\"x\":" + exact(x) +
                ",\"y\":" + exact(across(random)) + "}";
    }
    text += "]}";
    for (auto _ : state) {
        const auto answer =
            seaclient::ReadSoulsAnswer(text, 0.0, 2'000'000.0, seas::kMaxSoulsPerFetch);
        if (!answer || answer->souls.size() != seas::kMaxSoulsPerFetch) {
            state.SkipWithError("the answer did not read whole");
            break;
        }
        benchmark::DoNotOptimize(answer->souls.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["souls"] = static_cast<double>(seas::kMaxSoulsPerFetch);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadSoulsAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
