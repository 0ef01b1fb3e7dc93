// Reading and writing a long items file, and what a save costs the frame that asks for it.
#include <benchmark/benchmark.h>

#include <algorithm>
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
    UpdateSaves();
    FinishSaves();
    double worst = 0.0;
    for (auto _ : state) {
        // A boat ends: its soul waits to join the world, and the frame after it has joined,
        // the souls are snapshot and handed to the writer.
        AddObject(new CItem(1000.0, 400.0, 0));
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

}  // namespace
