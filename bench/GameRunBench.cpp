// The real executable, headless, playing on its own: what its main thread costs a frame with an
// empty sea and with a million saved souls, and how often that thread wakes up.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PulseSupport.h"

#include "Spawn.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFramesPerSecond = 60.0;
constexpr auto kWindow = std::chrono::seconds(4);

// The game's main thread as the kernel counts it.
struct ThreadSample {
    double cpuSeconds = 0.0;          // on a processor, main thread
    double processCpuSeconds = 0.0;   // every thread of the game
    long long voluntarySwitches = 0;  // the thread went to sleep and was woken again
};

double ReadMainThreadCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/schedstat");
    double ns = 0.0;
    in >> ns;
    return ns / 1e9;
}

double ReadProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14 || n == 15) {  // utime, stime
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long ReadVoluntarySwitches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::atoll(line.c_str() + key.size());
        }
    }
    return -1;
}

ThreadSample Sample(pid_t pid) {
    return {ReadMainThreadCpu(pid), ReadProcessCpu(pid), ReadVoluntarySwitches(pid)};
}

// A save folder with `souls` souls over 125 km of sea, as a long-time player's would lie.
void WriteSouls(const fs::path& dir, int souls) {
    fs::create_directories(dir / "save");
    std::ofstream out(dir / "save" / "items.dat");
    std::mt19937 random(11);
    std::uniform_real_distribution<double> along(0.0, 2'000'000.0);
    std::uniform_real_distribution<double> across(250.0, 600.0);
    for (int i = 0; i < souls; ++i) {
        out << along(random) << ',' << across(random) << ',' << i % 2 << ',' << i << ",1.5,\n";
    }
}

using Environment = std::map<std::string, std::string>;

// `env` is set last, over the headless drivers.
pid_t StartGame(const fs::path& dir, const Environment& env) {
    std::map<std::string, std::string> setEnv = {{"SDL_VIDEODRIVER", "dummy"},
                                                 {"SDL_AUDIODRIVER", "dummy"}};
    for (const auto& [name, value] : env) {
        setEnv[name] = value;
    }
    return test::Spawn({ROWCRAFT_EXECUTABLE},
                       {.workDir = dir, .stderrPath = "/dev/null", .setEnv = setEnv});
}

// Waits until the main thread has slept between frames for a second on end: loading is over,
// and so is the unattended boat's first sweep through a sea full of souls, when it takes every
// bonus. A game that never settles is measured after a minute and a half all the same. False
// when the game has ended.
bool WaitForPacedFrames(pid_t pid) {
    int pacedSamples = 0;
    for (int tries = 0; tries < 180 && pacedSamples < 2; ++tries) {
        const ThreadSample before = Sample(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const ThreadSample after = Sample(pid);
        if (after.voluntarySwitches < 0) {
            return false;
        }
        const bool sleeping = after.voluntarySwitches - before.voluntarySwitches >= 30;
        const bool idling = after.cpuSeconds - before.cpuSeconds < 0.25;
        pacedSamples = sleeping && idling ? pacedSamples + 1 : 0;
    }
    return true;
}

// A game set up in `dir`, measured once it plays at its pace.
void MeasureRunningGame(benchmark::State& state, const fs::path& dir, const Environment& env) {
    for (auto _ : state) {
        const pid_t pid = StartGame(dir, env);
        if (pid < 0) {
            state.SkipWithError("the game could not be started");
            break;
        }
        if (!WaitForPacedFrames(pid)) {
            waitpid(pid, nullptr, 0);
            state.SkipWithError("the game ended before it was measured");
            break;
        }
        const ThreadSample before = Sample(pid);
        std::this_thread::sleep_for(kWindow);
        const ThreadSample after = Sample(pid);
        kill(pid, SIGKILL);  // no exit save: the souls are the bench's own
        waitpid(pid, nullptr, 0);
        const double seconds = std::chrono::duration<double>(kWindow).count();
        const double cpu = after.cpuSeconds - before.cpuSeconds;
        state.SetIterationTime(cpu / (seconds * kFramesPerSecond));
        state.counters["main_thread_core_percent"] = 100.0 * cpu / seconds;
        state.counters["process_core_percent"] =
            100.0 * (after.processCpuSeconds - before.processCpuSeconds) / seconds;
        state.counters["main_thread_wakeups_per_second"] =
            static_cast<double>(after.voluntarySwitches - before.voluntarySwitches) / seconds;
    }
}

fs::path GameFolder(const char* name, int souls) {
    const fs::path dir = fs::temp_directory_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directory_symlink(fs::path(ROWCRAFT_SOURCE_DIR) / "res", dir / "res");
    WriteSouls(dir, souls);
    return dir;
}

void BM_RunningGame(benchmark::State& state) {
    const int souls = static_cast<int>(state.range(0));
    const fs::path dir = GameFolder("rowcraft-bench-running", souls);
    MeasureRunningGame(state, dir, {});
    fs::remove_all(dir);
    state.counters["souls"] = souls;
}
BENCHMARK(BM_RunningGame)
    ->Arg(0)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The same empty sea with the music playing through a sound server, as on most desktops: the
// bench's own PulseAudio with a null sink. The whole game's share of a core includes the music's
// audio thread and the sound server's client thread.
void BM_RunningGameWithMusicThroughASoundServer(benchmark::State& state) {
    const fs::path dir = GameFolder("rowcraft-bench-music", 0);
    fs::create_directories(dir / "pulse");
    {
        test::PulseServer server(dir / "pulse");
        if (!server.WhyNotRunning().empty()) {
            state.SkipWithError(server.WhyNotRunning().c_str());
        } else {
            Environment env = {{"SDL_AUDIODRIVER", "pulseaudio"}};
            for (const auto& [name, value] : server.Environment()) {
                if (name.rfind("PULSE_", 0) == 0 || name == "XDG_RUNTIME_DIR") {
                    env[name] = value;
                }
            }
            MeasureRunningGame(state, dir, env);
        }
    }
    fs::remove_all(dir);
    state.counters["souls"] = 0;
}
BENCHMARK(BM_RunningGameWithMusicThroughASoundServer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
