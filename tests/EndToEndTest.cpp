// The real executable, started headless: how it starts, how it ends, what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameFolders.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class EndToEndTest : public ::testing::Test {
protected:
    // The game runs with this folder as its own and res/ linked to the repository's. Each test
    // builds a fresh one, so a save folder found afterwards was made by the process under test.
    test::ScopedGameFolders dir{/*linkRes=*/true};
};

class QuitSignalTest : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSignalTest, SignalEndsTheRunThroughTheNormalShutdown) {
    test::GameProcess game(test::GameExecutable(), dir.path(), test::HeadlessEnv());
    // The signal has to reach a game that is already running. If startup failed within this time,
    // the check below stops the test and prints the game's stderr.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(game.Running()) << game.ReadStderr();
    game.Signal(GetParam());
    const test::ProcessResult result = game.Wait(10s);
    ASSERT_TRUE(result.exited) << result.stderrText;
    // A code of 0 together with the saved files shows that the signal led to an orderly exit and
    // did not simply kill the process.
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_TRUE(fs::is_directory(dir.path() / "save"));
    EXPECT_TRUE(fs::exists(dir.path() / "save" / "items.dat")) << "souls are saved at exit";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT));

TEST_F(EndToEndTest, WithoutADisplayTheGameSaysSoAndExitsMinusOne) {
    test::GameProcess game(test::GameExecutable(), dir.path(), {});
    const test::ProcessResult result = game.Wait(20s);
    ASSERT_TRUE(result.exited);
    // An exit status keeps the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.stderrText.find("DXライブラリ の初期化に失敗しました！"), std::string::npos)
        << result.stderrText;
    EXPECT_FALSE(fs::exists(dir.path() / "save")) << "nothing else runs";
}

TEST_F(EndToEndTest, WithoutTheMidiLibraryTheGameSaysSoAndExitsMinusOne) {
    // A copy of the executable alone in a folder: its player library is not beside it.
    const fs::path lonely = dir.path() / "rowcraft";
    // The working folder still has its res/ link and the environment is still headless, so the
    // library missing beside the copy is what stops this run.
    fs::copy_file(test::GameExecutable(), lonely);
    test::GameProcess game(lonely, dir.path(), test::HeadlessEnv());
    const test::ProcessResult result = game.Wait(20s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.stderrText.find("GuruguruSMF の初期化に失敗しました！"), std::string::npos)
        << result.stderrText;
    EXPECT_FALSE(fs::exists(dir.path() / "save")) << "the game did not start";
}

}  // namespace
