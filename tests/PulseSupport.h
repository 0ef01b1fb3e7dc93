// A PulseAudio server of a test's own: a null sink to play into, its monitor to record from, and
// a socket in a scratch folder, so that nothing of the machine's own sound is touched or heard.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Spawn.h"

namespace test {

// Where `program` is found on PATH; empty when it is not.
inline std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = end + 1;
    }
    return "";
}

// True when `program` is found on PATH.
inline bool OnPath(const std::string& program) {
    return !FindOnPath(program).empty();
}

class PulseServer {
public:
    static constexpr int kRate = 48000;

    // Starts the server in `folder` (which must exist and stay while it runs). Check
    // WhyNotRunning() afterwards.
    explicit PulseServer(const std::filesystem::path& folder)
        : folder_(std::filesystem::absolute(folder)) {
        if (!OnPath("pulseaudio") || !OnPath("pacat") || !OnPath("pactl")) {
            whyNot_ = "pulseaudio or pulseaudio-utils is not installed";
            return;
        }
        std::ofstream(folder_ / "server.pa")
            << "load-module module-null-sink sink_name=capture format=float32le rate=" << kRate
            << " channels=2\n"
            << "load-module module-native-protocol-unix auth-anonymous=1 socket="
            << (folder_ / "native").string() << "\n"
            << "set-default-sink capture\n";
        // Run as root it warns and goes on; its own folders keep it from the user's settings.
        server_ = Start(
            {"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "--log-target=stderr", "-F", (folder_ / "server.pa").string()},
            "server.log");
        if (server_ < 0) {
            whyNot_ = std::string("pulseaudio could not be started: ") + std::strerror(errno);
            return;
        }
        // The deadline only stops a server that never comes up from hanging the caller.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            if (Succeeds({"pactl", "info"}, "probe.log")) {
                RaisePriority();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EndChild(server_, SIGTERM);
        whyNot_ = "pulseaudio did not start; see " + (folder_ / "server.log").string();
    }
    ~PulseServer() {
        EndChild(recorder_, SIGTERM);
        EndChild(server_, SIGTERM);
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when running.
    const std::string& WhyNotRunning() const { return whyNot_; }
    // What a client needs to find this server and nothing else.
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"PULSE_SERVER", "unix:" + (folder_ / "native").string()},
                {"XDG_RUNTIME_DIR", folder_.string()},
                {"PULSE_RUNTIME_PATH", folder_.string()},
                {"XDG_CONFIG_HOME", folder_.string()},
                {"HOME", folder_.string()}};
    }

    // Records everything played into the sink, as float stereo frames at kRate.
    void StartRecording() {
        recorder_ = Start({"pacat", "--record", "--raw", "--device=capture.monitor",
                           "--format=float32le", "--channels=2", "--rate=" + std::to_string(kRate)},
                          "recorder.log", RecordingPath().string());
    }
    std::filesystem::path RecordingPath() const { return folder_ / "recording.raw"; }
    // Frames recorded so far.
    std::uintmax_t RecordedFrames() const {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(RecordingPath(), error);
        return error ? 0 : bytes / (2 * sizeof(float));
    }
    void StopRecording() { EndChild(recorder_, SIGTERM); }
    // What was recorded so far: left, right, left, ...
    std::vector<float> Recorded() const {
        std::ifstream in(RecordingPath(), std::ios::binary);
        std::vector<float> samples(RecordedFrames() * 2);
        in.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return samples;
    }

private:
    // Starts a tool of the server's, found on PATH, in the server's folder with this server's
    // environment: stderr into `log` there, stdout into `out` (or nowhere). -1 when it could not.
    pid_t Start(std::vector<std::string> args, const std::string& log,
                const std::string& out = "/dev/null") const {
        args.front() = FindOnPath(args.front());
        const auto env = Environment();
        return Spawn(args, {.workDir = folder_,
                            .stdoutPath = out,
                            .stderrPath = log,
                            .setEnv = std::map<std::string, std::string>(env.begin(), env.end())});
    }

    // Runs a tool to its end: true when it exits 0.
    bool Succeeds(const std::vector<std::string>& args, const std::string& log) const {
        const pid_t pid = Start(args, log);
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // A desktop's server keeps up through real-time threads; here every thread of it is raised
    // where the system allows, so that a busy machine starves the player under test, not the
    // server that judges it.
    void RaisePriority() const {
        if (OnPath("chrt")) {
            Succeeds({"chrt", "--all-tasks", "--rr", "--pid", "20", std::to_string(server_)},
                     "chrt.log");
        }
    }

    std::filesystem::path folder_;
    std::string whyNot_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
};

}  // namespace test
