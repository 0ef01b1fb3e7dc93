// Start-up of the real executable, headless, up to its first drawn frame (SoundFont included),
// as its own frame statistics report it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the game for a moment in a scratch folder and returns the first-frame time it reports,
// or a negative number when it reported none.
double FirstFrameMilliseconds() {
    const fs::path dir = fs::temp_directory_path() / "rowcraft-bench-startup";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directory_symlink(fs::path(ROWCRAFT_SOURCE_DIR) / "res", dir / "res");
    const fs::path err = dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || freopen(err.c_str(), "w", stderr) == nullptr) {
            _exit(127);
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ROWCRAFT_FRAME_STATS", "1", 1);
        execl(ROWCRAFT_EXECUTABLE, ROWCRAFT_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    const std::string key = "first frame after ";
    const std::size_t at = report.find(key);
    fs::remove_all(dir);
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + key.size());
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = FirstFrameMilliseconds();
        if (ms < 0) {
            state.SkipWithError("the game reported no first frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
