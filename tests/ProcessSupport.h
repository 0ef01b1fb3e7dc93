// Starting the real game executable from a test and watching how it ends.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Spawn.h"
#include "TestSupport.h"

namespace test {

// How many times longer a run may take and how much more memory it may hold: the sanitizers
// slow a run down several times and keep freed memory aside.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerFactor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSanitizerFactor = 4;
#else
constexpr int kSanitizerFactor = 1;
#endif
#else
constexpr int kSanitizerFactor = 1;
#endif

inline std::filesystem::path GameExecutable() {
    return ROWCRAFT_EXECUTABLE;
}

struct ProcessResult {
    bool exited = false;  // false: killed by a signal or still running at the deadline
    int exitCode = -1;    // 0..255 as the shell sees it
    int signal = 0;
    long peakMemoryKb = 0;         // the most resident memory the process ever held
    bool killedForMemory = false;  // it passed the ceiling set with LimitMemory
    std::string stderrText;
};

// A running copy of the game. Output on stderr is collected into a file in the working folder.
class GameProcess {
public:
    // `launcher`, when given, is a command that runs the executable in its turn (e.g. to run
    // it as another user): the executable's path is added as its last argument.
    GameProcess(const std::filesystem::path& executable, const std::filesystem::path& workDir,
                const std::map<std::string, std::string>& env, bool inheritDisplay = false,
                const std::vector<std::string>& launcher = {},
                const std::vector<std::string>& arguments = {}) {
        stderrPath_ = workDir / "stderr.txt";
        SpawnOptions options{.workDir = workDir,
                             .stdinPath = "/dev/null",
                             .stdoutPath = "/dev/null",
                             .stderrPath = stderrPath_.string(),
                             .unsetEnv = {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"},
                             .setEnv = env};
        if (!inheritDisplay) {
            options.unsetEnv.insert(options.unsetEnv.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
        }
        std::vector<std::string> words = launcher;
        words.push_back(executable.string());
        words.insert(words.end(), arguments.begin(), arguments.end());
        pid_ = Spawn(words, options);
        if (pid_ < 0) {
            // Seen as a child that could not run its program: it ends at once with 127.
            reaped_ = true;
            status_ = 127 << 8;
        }
    }
    ~GameProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Signal(int sig) {
        if (pid_ > 0) {
            kill(pid_, sig);
        }
    }

    // While the process is watched (Running, Wait, Watch), it is killed as soon as it holds
    // more than this much memory, so that a runaway cannot take the machine down with it.
    void LimitMemory(long kilobytes) { memoryCeilingKb_ = kilobytes; }

    // Lets the process run for `time` or until it ends, watching it.
    void Watch(std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits for the process to end, up to `timeout`.
    ProcessResult Wait(std::chrono::milliseconds timeout) {
        Watch(timeout);
        ProcessResult result;
        if (reaped_) {
            result.exited = WIFEXITED(status_);
            result.exitCode = result.exited ? WEXITSTATUS(status_) : -1;
            result.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
            result.peakMemoryKb = usage_.ru_maxrss;
        }
        result.killedForMemory = killedForMemory_;
        result.stderrText = ReadStderr();
        return result;
    }

    // True while the process has not ended.
    bool Running() {
        if (!reaped_ && wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
            reaped_ = true;
        }
        if (!reaped_ && memoryCeilingKb_ > 0 && ResidentKb() > memoryCeilingKb_) {
            killedForMemory_ = true;
            kill(pid_, SIGKILL);
        }
        return !reaped_;
    }

    std::string ReadStderr() const {
        std::ifstream err(stderrPath_);
        std::stringstream text;
        text << err.rdbuf();
        return text.str();
    }

private:
    long ResidentKb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stol(line.substr(6));
            }
        }
        return 0;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    rusage usage_{};
    long memoryCeilingKb_ = 0;
    bool killedForMemory_ = false;
    std::filesystem::path stderrPath_;
};

// Environment for a headless run of the real game: no window, no sound card.
inline std::map<std::string, std::string> HeadlessEnv() {
    return {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
}

inline std::string ReadFile(const std::filesystem::path& path) {
    return ReadWhole(path);
}

// True when the process has a file open whose path ends in `pathEnd`.
inline bool HasOpen(pid_t pid, const std::string& pathEnd) {
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        if (!linkError && target.size() >= pathEnd.size() &&
            target.compare(target.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0) {
            return true;
        }
    }
    return false;
}

// The names of the save writer's temporary files (`*.tmp-*`) in `folder`, sorted.
inline std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// How a run ended after SIGTERM, and how long it took to end.
struct TerminatedRun {
    ProcessResult result;
    std::chrono::milliseconds toExit{0};
};

// Sends SIGTERM and waits up to `timeout` for the process to end.
inline TerminatedRun Terminate(GameProcess& game, std::chrono::milliseconds timeout) {
    const auto sent = std::chrono::steady_clock::now();
    game.Signal(SIGTERM);
    TerminatedRun run;
    run.result = game.Wait(timeout);
    run.toExit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    return run;
}

}  // namespace test
