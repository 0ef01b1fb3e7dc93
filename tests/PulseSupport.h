// A PulseAudio server of a test's own: a null sink to play into, its monitor to record from, and
// a socket in a scratch folder, so that nothing of the machine's own sound is touched or heard.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

// True when `program` is found on PATH.
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        if (access((folders.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Starts `args` with `env` added, stdout into `out` (when given) and stderr into `err`.
inline pid_t Spawn(const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env,
                   const std::filesystem::path& out, const std::filesystem::path& err) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    for (const auto& [name, value] : env) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int outFd = out.empty() ? open("/dev/null", O_WRONLY)
                                  : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errFd < 0 || outFd < 0 || dup2(errFd, 2) < 0 || dup2(outFd, 1) < 0) {
        _exit(127);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

inline void Terminate(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

class PulseServer {
public:
    static constexpr int kRate = 48000;

    // Starts the server in `folder` (which must exist and stay while it runs). Check
    // WhyNotRunning() afterwards.
    explicit PulseServer(std::filesystem::path folder) : folder_(std::move(folder)) {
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
        server_ = Spawn(
            {"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "--log-target=stderr", "-F", (folder_ / "server.pa").string()},
            Environment(), "", folder_ / "server.log");
        // The deadline only stops a server that never comes up from hanging the caller.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            pid_t probe = Spawn({"pactl", "info"}, Environment(), "", folder_ / "probe.log");
            int status = 0;
            waitpid(probe, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                RaisePriority();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Terminate(server_);
        whyNot_ = "pulseaudio did not start; see " + (folder_ / "server.log").string();
    }
    ~PulseServer() {
        Terminate(recorder_);
        Terminate(server_);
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
        recorder_ = Spawn({"pacat", "--record", "--raw", "--device=capture.monitor",
                           "--format=float32le", "--channels=2", "--rate=" + std::to_string(kRate)},
                          Environment(), RecordingPath(), folder_ / "recorder.log");
    }
    std::filesystem::path RecordingPath() const { return folder_ / "recording.raw"; }
    // Frames recorded so far.
    std::uintmax_t RecordedFrames() const {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(RecordingPath(), error);
        return error ? 0 : bytes / (2 * sizeof(float));
    }
    void StopRecording() { Terminate(recorder_); }
    // What was recorded so far: left, right, left, ...
    std::vector<float> Recorded() const {
        std::ifstream in(RecordingPath(), std::ios::binary);
        std::vector<float> samples(RecordedFrames() * 2);
        in.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return samples;
    }

private:
    // A desktop's server keeps up through real-time threads; here every thread of it is raised
    // where the system allows, so that a busy machine starves the player under test, not the
    // server that judges it.
    void RaisePriority() const {
        if (!OnPath("chrt")) {
            return;
        }
        pid_t chrt = Spawn({"chrt", "--all-tasks", "--rr", "--pid", "20", std::to_string(server_)},
                           {}, "", folder_ / "probe.log");
        waitpid(chrt, nullptr, 0);
    }

    std::filesystem::path folder_;
    std::string whyNot_;
    pid_t server_ = -1;
    pid_t recorder_ = -1;
};

}  // namespace test
