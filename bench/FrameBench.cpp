// What one frame costs as the sea fills with souls, against the all-pairs collision loop.
#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "kit/Draw.h"
#include "world/World.h"

namespace {

// Update + collide + drawing, rasterised by the headless software renderer.
void BM_Frame(benchmark::State& state) {
    bench::BuildSea(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bench::KeepBoatSailing();
        bench::Frame(/*draw=*/true);
    }
    state.counters["souls"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(
    benchmark::kMillisecond);

// Update + collide + draw submission: every draw call is made and checked, but nothing is
// rasterised, so this is the game's own cost of a frame (a GPU would do the rest).
void BM_FrameSubmission(benchmark::State& state) {
    bench::BuildSea(static_cast<int>(state.range(0)));
    kit::SetDrawingDiscarded(true);
    for (auto _ : state) {
        bench::KeepBoatSailing();
        bench::Frame(/*draw=*/true);
    }
    kit::SetDrawingDiscarded(false);
    state.counters["souls"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameSubmission)
    ->Arg(0)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The same submission frame with every pair of objects tested.
void BM_FrameAllPairs(benchmark::State& state) {
    bench::BuildSea(static_cast<int>(state.range(0)));
    kit::SetDrawingDiscarded(true);
    for (auto _ : state) {
        bench::KeepBoatSailing();
        bench::Frame(/*draw=*/true, /*allPairs=*/true);
    }
    kit::SetDrawingDiscarded(false);
    state.counters["souls"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameAllPairs)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The game's logic alone, as a replay or a server would run it.
void BM_LogicFrame(benchmark::State& state) {
    bench::BuildSea(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bench::KeepBoatSailing();
        bench::Frame(/*draw=*/false);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogicFrame)->Arg(1'000)->Unit(benchmark::kMicrosecond);

}  // namespace
