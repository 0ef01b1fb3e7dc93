// Start-up of the real executable, headless, up to its first drawn frame (SoundFont included),
// as its own frame statistics report it, and what the running game holds in memory, with the
// SoundFont the system offers and with a small and a large General MIDI one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include "ScratchFolder.h"
#include "Spawn.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
    double firstFrameMs = -1.0;  // negative when the game reported no first frame
    double peakResidentMb = 0.0;
};

// VmHWM of a running process: the most memory it has held since its exec.
long PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Runs the game for a moment in a scratch folder, with `soundFont` chosen when one is given.
GameRun RunGame(const char* soundFont) {
    const test::ScratchFolder scratch(
        {.prefix = "rowcraft-bench-startup", .linkRes = true, .enter = false});
    const fs::path& dir = scratch.path();
    const fs::path err = dir / "stderr.txt";
    test::SpawnOptions options{.workDir = dir,
                               .stderrPath = err.string(),
                               .setEnv = {{"SDL_VIDEODRIVER", "dummy"},
                                          {"SDL_AUDIODRIVER", "dummy"},
                                          {"ROWCRAFT_FRAME_STATS", "1"}}};
    if (soundFont != nullptr) {
        options.setEnv["ROWCRAFT_SOUNDFONT"] = soundFont;
    }
    const pid_t pid = test::Spawn({ROWCRAFT_EXECUTABLE}, options);
    if (pid < 0) {
        return {};
    }
    // Long enough for the first boat's music to have started with any SoundFont.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // The game's own high-water mark: the child's rusage would also count the bench's memory,
    // which the child held between fork and exec.
    const double peakMb = PeakResidentKb(pid) / 1024.0;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    const std::string key = "first frame after ";
    const std::size_t at = report.find(key);
    GameRun run;
    run.peakResidentMb = peakMb;
    if (at != std::string::npos) {
        run.firstFrameMs = std::atof(report.c_str() + at + key.size());
    }
    return run;
}

void StartupWith(benchmark::State& state, const char* soundFont) {
    if (soundFont != nullptr && !fs::exists(soundFont)) {
        state.SkipWithError("SoundFont not installed (tools/bench installs it)");
        return;
    }
    double peakMb = 0.0;
    for (auto _ : state) {
        const GameRun run = RunGame(soundFont);
        if (run.firstFrameMs < 0) {
            state.SkipWithError("the game reported no first frame");
            return;
        }
        state.SetIterationTime(run.firstFrameMs / 1000.0);
        peakMb = std::max(peakMb, run.peakResidentMb);
    }
    state.counters["peak_resident_MB"] = peakMb;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    StartupWith(state, nullptr);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// TimGM6mb (6 MB) and FluidR3_GM (148 MB, often the desktop's default-GM.sf2).
BENCHMARK_CAPTURE(StartupWith, SmallSoundFont, "/usr/share/sounds/sf2/TimGM6mb.sf2")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(StartupWith, LargeSoundFont, "/usr/share/sounds/sf2/FluidR3_GM.sf2")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
