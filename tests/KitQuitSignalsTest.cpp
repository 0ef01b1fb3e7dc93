// SIGINT and SIGTERM end a run of the real game with exit code 0 whenever they come: during
// start-up, and in a stream that goes on while the game saves and shuts down.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "kit/Kit.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// True when the process has a handler of its own for `signal` (its SigCgt mask in /proc).
bool Catches(pid_t pid, int signal) {
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            return (caught >> (signal - 1)) & 1u;
        }
    }
    return false;
}

// True once the child runs the game's executable, not the test's forked copy (which has the
// test's own handlers).
bool RunsTheGame(pid_t pid) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    return !error && fs::equivalent(exe, test::GameExecutable(), error);
}

// Waits until the game's main has begun: the shared libraries are loaded and the first thing
// it does is catch the quit signals. Nothing can answer a signal before that.
bool WaitUntilCatching(test::GameProcess& game, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (game.Running() && std::chrono::steady_clock::now() < deadline) {
        if (RunsTheGame(game.pid()) && Catches(game.pid(), signal)) {
            return true;
        }
        std::this_thread::sleep_for(200us);
    }
    return false;
}

// A signal after the kit has shut down (the game is writing its last save) is still only a
// request to quit.
TEST(KitQuitSignals, ASignalAfterShutdownDoesNotKill) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::Shutdown();
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KitQuitSignals, QuitRequestedSeesASignalWithoutPumping) {
    EXPECT_FALSE(kit::QuitRequested());
    std::raise(SIGTERM);
    EXPECT_TRUE(kit::QuitRequested());
    EXPECT_EQ(kit::ProcessMessages(), -1);
    // The next Init starts without the request.
    kit::Shutdown();
    kit::Config config;
    config.headless = true;
    ASSERT_TRUE(kit::Init(config));
    EXPECT_FALSE(kit::QuitRequested());
}

class QuitSignalRunTest : public ::testing::Test {
protected:
    test::ScratchFolder dir{{.linkRes = true}};
};

// SIGTERM every millisecond, from the middle of a run until the game is gone: the first one
// starts the shutdown, the rest arrive while it saves and after the kit has shut down.
TEST_F(QuitSignalRunTest, AStreamOfSignalsEndsEveryRunWithZero) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        test::GameProcess game(test::GameExecutable(), dir.path(), test::HeadlessEnv());
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(game.Running()) << game.ReadStderr();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (game.Running() && std::chrono::steady_clock::now() < deadline) {
            game.Signal(SIGTERM);
            std::this_thread::sleep_for(1ms);
        }
        const test::ProcessResult result = game.Wait(0s);
        ASSERT_TRUE(result.exited) << "signal " << result.signal << ": " << result.stderrText;
        EXPECT_EQ(result.exitCode, 0) << result.stderrText;
        EXPECT_TRUE(fs::exists(dir.path() / "save" / "items.dat")) << "souls are saved at exit";
    }
}

// From the first moment of main, through the kit's and the game's start-up, to the first
// frames.
TEST_F(QuitSignalRunTest, ASignalDuringStartUpEndsTheRunWithZero) {
    for (const auto delay : {0ms, 5ms, 20ms, 60ms, 150ms, 400ms, 900ms}) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(testing::Message()
                         << "signal " << signal << " after " << delay.count() << " ms");
            test::GameProcess game(test::GameExecutable(), dir.path(), test::HeadlessEnv());
            ASSERT_TRUE(WaitUntilCatching(game, signal)) << game.ReadStderr();
            std::this_thread::sleep_for(delay);
            game.Signal(signal);
            const test::ProcessResult result = game.Wait(10s);
            ASSERT_TRUE(result.exited) << "signal " << result.signal << ": " << result.stderrText;
            EXPECT_EQ(result.exitCode, 0) << result.stderrText;
        }
    }
}

}  // namespace
