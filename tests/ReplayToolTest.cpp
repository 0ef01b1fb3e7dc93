// The replay player and the recorder as real processes: how they end, what they leave on disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GameFolders.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "records/SaveLayout.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kRes = (test::SourceDir() / "res").string();
const std::string kSoulPlace = "4000.500000000000,300.000000000000,0,";
const std::string kSouls = kSoulPlace + "125,1.500000000000,\n";

// rowcraft-replay with arguments, headless, its output in files of the working folder; files it
// writes may be held under `fileSizeLimit` bytes.
class ReplayTool {
public:
    ReplayTool(const std::vector<std::string>& arguments, const fs::path& workDir,
               rlim_t fileSizeLimit = RLIM_INFINITY)
        : workDir_(workDir) {
        std::vector<std::string> argv{ROWCRAFT_REPLAY_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid_ = test::Spawn(argv,
                           {.workDir = workDir,
                            .stdoutPath = "stdout.txt",
                            .stderrPath = "stderr.txt",
                            .setEnv = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                            .fileSizeLimit = fileSizeLimit});
        if (pid_ < 0) {
            // Seen as a child that could not run its program: it ends at once with 127.
            reaped_ = true;
            status_ = 127 << 8;
        }
    }
    ~ReplayTool() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ReplayTool(const ReplayTool&) = delete;
    ReplayTool& operator=(const ReplayTool&) = delete;

    void Signal(int sig) {
        if (pid_ > 0) {
            kill(pid_, sig);
        }
    }
    // The exit code, or -1 when the process did not exit by `timeout`.
    int Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
            reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
            if (!reaped_) {
                std::this_thread::sleep_for(5ms);
            }
        }
        return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    std::string Out() const { return test::ReadWhole(workDir_ / "stdout.txt"); }
    std::string Err() const { return test::ReadWhole(workDir_ / "stderr.txt"); }

private:
    fs::path workDir_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

TEST(ReplayToolTest, BadRecordingIsRefusedNamingItsLine) {
    test::ScopedGameFolders dir;
    test::WriteWhole(dir.path() / "bad.replay", "rowcraft-replay 1\nseed banana\nframes\nend 10\n");
    ReplayTool tool({"bad.replay", kRes}, dir.path());
    EXPECT_EQ(tool.Wait(30s), 2);
    EXPECT_NE(tool.Err().find("line 2"), std::string::npos) << tool.Err();
}

// A quit signal ends even a week-long replay at once, and says so.
TEST(ReplayToolTest, QuitSignalEndsALongReplay) {
    test::ScopedGameFolders dir;
    test::WriteWhole(dir.path() / "long.replay",
                     "rowcraft-replay 2\nseed 5\nframes\n0 1 c8 0 0 0 0 -1\nend 36288000\n");
    ReplayTool tool({"long.replay", kRes}, dir.path());
    for (int i = 0; i < 600 && tool.Err().find("playing") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(tool.Err().find("playing"), std::string::npos) << tool.Err();
    std::this_thread::sleep_for(200ms);
    tool.Signal(SIGTERM);
    EXPECT_EQ(tool.Wait(2s), 5) << "the replay ends within 2 s, as interrupted";
    EXPECT_NE(tool.Err().find("interrupted"), std::string::npos) << tool.Err();
    EXPECT_EQ(tool.Out(), "") << "no hashes of a replay not played to its end";
}

// The picture goes beside SHOT and is renamed into place: a failed write leaves the earlier
// picture as it was and fails the run.
TEST(ReplayToolTest, PictureReplacesShotOnlyWhenWritten) {
    const struct {
        const char* what;
        rlim_t fileSizeLimit;
        int exitCode;
    } cases[] = {
        {"written", RLIM_INFINITY, 0},
        {"disk full", 4096, 4},
    };
    for (const auto& [what, limit, exitCode] : cases) {
        test::ScopedGameFolders dir;
        test::WriteWhole(dir.path() / "short.replay",
                         "rowcraft-replay 1\nseed 5\nframes\n0 1 c8 0 0 0 0 -1\nend 90\n");
        const std::string earlier = "an earlier picture";
        test::WriteWhole(dir.path() / "shot.png", earlier);
        ReplayTool tool({"short.replay", kRes, "60", "shot.png"}, dir.path(), limit);
        EXPECT_EQ(tool.Wait(60s), exitCode) << what << ": " << tool.Err();
        const std::string shot = test::ReadWhole(dir.path() / "shot.png");
        if (exitCode == 0) {
            EXPECT_EQ(shot.substr(0, 4), "\x89PNG") << what;
        } else {
            EXPECT_EQ(shot, earlier) << what;
            EXPECT_NE(tool.Err().find("could not be written"), std::string::npos) << tool.Err();
        }
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
            ++files;
        }
        EXPECT_EQ(files, 4) << what << ": the replay, the picture, stdout and stderr only";
    }
}

// A socket file at `path`, as a program listening there would leave it.
bool MakeSocketFile(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool made =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
}

// What is at `path`, links not followed: the kind, and where a link leads.
std::string Describe(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    const std::string kind = std::to_string(static_cast<int>(status.type()));
    return fs::is_symlink(status) ? kind + " -> " + fs::read_symlink(path).string() : kind;
}

// The picture is renamed only over a regular file or a new name; anything else at SHOT is
// refused before playing and stays as it was, and nothing is left beside it.
TEST(ReplayToolTest, PictureIsNeverRenamedOverAnythingButARegularFile) {
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        int exitCode;
        const char* saying;
    } cases[] = {
        // A device of our own (a copy of /dev/null's numbers), so that a fault replaces nothing
        // outside the scratch folder; making one needs root.
        {"a device",
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, 4,
         "is a device"},
        {"a FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }, 4, "is a FIFO"},
        {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, 4, "is a folder"},
        {"a socket", MakeSocketFile, 4, "is a socket"},
        {"a link to a device",
         [](const fs::path& p) {
             fs::create_symlink("/dev/null", p);
             return true;
         },
         4, "is a link to a device"},
        {"a link to a FIFO",
         [](const fs::path& p) {
             fs::create_symlink("pipe", p);
             return mkfifo((p.parent_path() / "pipe").c_str(), 0644) == 0;
         },
         4, "is a link to a FIFO"},
        {"a new name", [](const fs::path&) { return true; }, 0, nullptr},
        {"a link to a regular file",
         [](const fs::path& p) {
             test::WriteWhole(p.parent_path() / "earlier.png", "an earlier picture");
             fs::create_symlink("earlier.png", p);
             return true;
         },
         0, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const test::ScratchFolder dir;
        test::WriteWhole(dir.path() / "short.replay",
                         "rowcraft-replay 1\nseed 5\nframes\n0 1 c8 0 0 0 0 -1\nend 90\n");
        const fs::path shot = dir.path() / "shot.png";
        if (!row.make(shot)) {
            std::printf("not shown here: %s cannot be made (%s)\n", row.what, std::strerror(errno));
            continue;
        }
        const std::string before = Describe(shot);
        const auto filesBefore =
            std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
        ReplayTool tool({"short.replay", kRes, "60", shot.string()}, dir.path());
        const int exitCode = tool.Wait(60s);
        EXPECT_EQ(exitCode, row.exitCode) << tool.Err();
        if (row.saying != nullptr) {
            EXPECT_NE(tool.Err().find(row.saying), std::string::npos) << tool.Err();
            EXPECT_EQ(tool.Err().find("playing"), std::string::npos) << "refused before playing";
            EXPECT_EQ(Describe(shot), before) << "what was at SHOT is still there";
            // stdout and stderr are new; nothing else.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      filesBefore + 2);
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shot)));
            EXPECT_EQ(test::ReadWhole(shot).substr(0, 4), "\x89PNG");
        }
    }
}

// The game run with its recording aimed at a save file keeps the player's souls and says why
// it does not record.
TEST(ReplayToolTest, GameRefusesToRecordOverItsSaves) {
    test::ScopedGameFolders dir(/*linkRes=*/true);
    fs::create_directory(SaveFolder());
    test::WriteWhole(records::ItemsPath(), kSouls);
    auto env = test::HeadlessEnv();
    env["ROWCRAFT_RECORD"] = "./save/../save/items.dat";
    test::GameProcess game(test::GameExecutable(), dir.path(), env);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(game.Running()) << game.ReadStderr();
    game.Signal(SIGTERM);
    const test::ProcessResult result = game.Wait(10s);
    ASSERT_TRUE(result.exited) << result.stderrText;
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    const std::string souls = test::ReadWhole(records::ItemsPath());
    EXPECT_EQ(souls.rfind(kSoulPlace, 0), 0u) << "the earlier soul leads: " << souls;
    EXPECT_NE(result.stderrText.find("not recording"), std::string::npos) << result.stderrText;
}

bool HasFourSeconds(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("game.replay.", 0) == 0 &&
            test::ReadWhole(entry.path()).find("\nhash 240 ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A recording made by the real game replays as it was played, and a change to its input is
// found in the second it was made.
TEST(ReplayToolTest, GameRecordingReplaysCleanAndATamperedOneNamesTheSecond) {
    test::ScopedGameFolders dir(/*linkRes=*/true);
    auto env = test::HeadlessEnv();
    env["ROWCRAFT_RECORD"] = "game.replay";
    {
        test::GameProcess game(test::GameExecutable(), dir.path(), env);
        // The recording grows beside its target, a second at a time.
        for (int i = 0; i < 300 && !HasFourSeconds(dir.path()); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        game.Signal(SIGTERM);
        const test::ProcessResult result = game.Wait(10s);
        ASSERT_TRUE(result.exited && result.exitCode == 0) << result.stderrText;
    }
    const std::string recording = test::ReadWhole(dir.path() / "game.replay");
    ASSERT_NE(recording.find("\nhash 180 "), std::string::npos) << recording;
    {
        ReplayTool tool({"game.replay", kRes}, dir.path());
        EXPECT_EQ(tool.Wait(60s), 0) << tool.Err();
        EXPECT_NE(tool.Out().find("world hashes"), std::string::npos) << tool.Out();
    }
    // The first boat is lost within two seconds; Z at 2.17 s brings the next one at once
    // instead of after the banner.
    const std::size_t afterHash120 = recording.find('\n', recording.find("\nhash 120 ") + 1) + 1;
    std::string tampered = recording;
    tampered.insert(afterHash120, "130 1 2c 0 0 0 0 -1\n");
    test::WriteWhole(dir.path() / "tampered.replay", tampered);
    ReplayTool tool({"tampered.replay", kRes}, dir.path());
    EXPECT_EQ(tool.Wait(60s), 3) << tool.Err() << tampered;
    EXPECT_NE(tool.Out().find("diverged in second 2 "), std::string::npos) << tool.Out();
}

}  // namespace
