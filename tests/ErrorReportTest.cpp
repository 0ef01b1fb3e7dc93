#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "GameFolders.h"
#include "TestSupport.h"
#include "base/ErrorReport.h"
#include "kit/Clock.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"

namespace fs = std::filesystem;

namespace {

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override { kit::ClearCapturedBoxes(); }
    void TearDown() override { kit::ClearCapturedBoxes(); }

    void InstallErrorSound() {
        fs::create_directories(ResPath("sound"));
        fs::copy_file(test::SourceDir() / "tests/fixtures/error_200ms.wav",
                      ResPath("sound/error.wav"));
    }

    test::ScopedGameFolders folders;
};

TEST_F(ErrorReportTest, LogsTheMessageAndShowsItUnderTheMarkedLine) {
    const struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"x", "★実行エラー★\n x"},
        {"セーブデータのフォルダの作成に失敗しました",
         "★実行エラー★\n セーブデータのフォルダの作成に失敗しました"},
        {"", "★実行エラー★\n "},
    };
    setenv("ROWCRAFT_LOG", "1", 1);
    for (const auto& c : cases) {
        kit::ClearCapturedBoxes();
        testing::internal::CaptureStderr();
        ReportError(c.message);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("★実行エラー★ ") + c.message + "\n"), std::string::npos);
        ASSERT_EQ(kit::CapturedBoxes().size(), 1u) << c.message;
        const kit::CapturedBox& box = kit::CapturedBoxes()[0];
        EXPECT_EQ(box.caption, "Error!!");
        EXPECT_EQ(box.text, c.text);
        EXPECT_TRUE(box.ownedByWindow);
    }
    unsetenv("ROWCRAFT_LOG");
}

TEST_F(ErrorReportTest, WaitsForTheErrorSoundBeforeTheBox) {
    InstallErrorSound();
    const int before = kit::GetNowMs();
    ReportError("x");
    const int waited = kit::GetNowMs() - before;
    EXPECT_GE(waited, 200);
    EXPECT_LT(waited, 400);
    EXPECT_EQ(kit::CapturedBoxes().size(), 1u);
}

TEST_F(ErrorReportTest, MissingErrorSoundStillShowsTheBoxWithoutWaiting) {
    const int before = kit::GetNowMs();
    ReportError("x");
    EXPECT_LT(kit::GetNowMs() - before, 5);
    EXPECT_EQ(kit::CapturedBoxes().size(), 1u);
}

}  // namespace
