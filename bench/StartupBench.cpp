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

// The game started headless in `dir`, its frame statistics on stderr into `err`.
test::SpawnOptions HeadlessGame(const fs::path& dir, const fs::path& err) {
    return {.workDir = dir,
            .stderrPath = err.string(),
            .setEnv = {{"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"ROWCRAFT_FRAME_STATS", "1"}}};
}

// The first frame's time the game reported in `err`; negative when it reported none.
double FirstFrameMs(const fs::path& err) {
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    const std::string key = "first frame after ";
    const std::size_t at = report.find(key);
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + key.size());
}

// Runs the game for a moment in a scratch folder, with `soundFont` chosen when one is given.
GameRun RunGame(const char* soundFont) {
    const test::ScratchFolder scratch({.prefix = "rowcraft-bench-startup", .linkRes = true});
    const fs::path& dir = scratch.path();
    const fs::path err = dir / "stderr.txt";
    test::SpawnOptions options = HeadlessGame(dir, err);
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
    return {.firstFrameMs = FirstFrameMs(err), .peakResidentMb = peakMb};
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

// ---- A huge sea: start-up to the first frame and the memory held with a million and five
// million souls in items.dat, and how long the game takes to end after SIGTERM (the exit write
// of every soul included).

// True while `pid` has a file open whose path ends in `pathEnd`.
bool HasOpen(pid_t pid, const std::string& pathEnd) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.size() >= pathEnd.size() &&
            target.compare(target.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0) {
            return true;
        }
    }
    return false;
}

struct SeaRun {
    GameRun run;
    double exitMs = 0.0;
};

SeaRun RunGameWithSouls(const fs::path& items) {
    const test::ScratchFolder scratch({.prefix = "rowcraft-bench-sea", .linkRes = true});
    const fs::path& dir = scratch.path();
    fs::create_directory(dir / "save");
    fs::copy_file(items, dir / "save/items.dat");
    const fs::path err = dir / "stderr.txt";
    const pid_t pid = test::Spawn({ROWCRAFT_EXECUTABLE}, HeadlessGame(dir, err));
    if (pid < 0) {
        return {};
    }
    // The souls are read once the SoundFont is in; the first frame follows them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool opened = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool open = HasOpen(pid, "/save/items.dat");
        if (opened && !open) {
            break;
        }
        opened = opened || open;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    SeaRun sea;
    sea.run.peakResidentMb = PeakResidentKb(pid) / 1024.0;
    const auto term = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    sea.exitMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - term).count();
    sea.run.firstFrameMs = FirstFrameMs(err);
    return sea;
}

// The souls as the game writes them, spread along 5 000 km of sea.
fs::path SoulsFile(long souls) {
    const fs::path path =
        fs::temp_directory_path() / ("rowcraft-bench-souls-" + std::to_string(souls) + ".dat");
    if (fs::exists(path)) {
        return path;
    }
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::uint64_t seed = 88172645463325252ull;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (long n = 0; n < souls; ++n) {
        std::fprintf(
            out, "%.12f,%.12f,%d,%d,%.12f,\n", static_cast<double>(next() % 500000000) / 100.0,
            static_cast<double>(next() % 48000) / 100.0, static_cast<int>(next() % 2),
            static_cast<int>(next() % 100000), 1.0 + static_cast<double>(next() % 5000) / 100.0);
    }
    std::fclose(out);
    return path;
}

void BM_StartupWithSouls(benchmark::State& state) {
    const fs::path items = SoulsFile(state.range(0));
    double peakMb = 0.0;
    double exitMs = 0.0;
    for (auto _ : state) {
        const SeaRun sea = RunGameWithSouls(items);
        if (sea.run.firstFrameMs < 0) {
            state.SkipWithError("the game reported no first frame");
            return;
        }
        state.SetIterationTime(sea.run.firstFrameMs / 1000.0);
        peakMb = std::max(peakMb, sea.run.peakResidentMb);
        exitMs = std::max(exitMs, sea.exitMs);
    }
    state.counters["peak_resident_MB"] = peakMb;
    state.counters["exit_after_term_ms"] = exitMs;
    state.counters["souls"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StartupWithSouls)
    ->Arg(1000000)
    ->Arg(5000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
