/*
 * Checks how a failure is told: a line in the log, the error sound, then a message box.
 * ReportError does all of this at once, while between GatherReports and ShowGatheredReports the
 * messages are held back and come out together in one box. A message already told is logged again
 * but gets no second box until ResetErrorReports. The boxes are captured by the kit, and the log
 * is read by setting ROWCRAFT_LOG and capturing stderr.
 */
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
    // Captured boxes and the memory of told messages outlive a test, so both are cleared before
    // and after. A message remembered from an earlier test would show no box here.
    void SetUp() override {
        kit::ClearCapturedBoxes();
        ResetErrorReports();
    }
    void TearDown() override {
        kit::ClearCapturedBoxes();
        ResetErrorReports();
    }

    // The scratch res/ has no error sound until a test calls this, which lets the silent case be
    // tested too.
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
    // Reports are not reset between cases, so the three messages must differ: a repeated one would
    // be logged without a box.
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
    // The bound is twice the shortest accepted wait, so sitting through the sound two times would
    // fail.
    EXPECT_LT(waited, 400);
    EXPECT_EQ(kit::CapturedBoxes().size(), 1u);
}

TEST_F(ErrorReportTest, MissingErrorSoundStillShowsTheBoxWithoutWaiting) {
    const int before = kit::GetNowMs();
    ReportError("x");
    EXPECT_LT(kit::GetNowMs() - before, 5);
    EXPECT_EQ(kit::CapturedBoxes().size(), 1u);
}

// Counts overlapping matches as well, since the search resumes one character after each hit: "aa"
// is found twice in "aaa". The part must not be empty, as an empty one matches at every position.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(ErrorReportTest, GatheredFailuresAreToldInOneBoxWithOneSound) {
    InstallErrorSound();
    setenv("ROWCRAFT_LOG", "1", 1);
    testing::internal::CaptureStderr();
    GatherReports();
    ReportError("セーブデータのフォルダの作成に失敗しました\nThe save folder could not be made.");
    ReportError("BGM ID: 「2」 はリスト上に存在しない！");
    ReportError("BGM ID: 「2」 はリスト上に存在しない！");
    EXPECT_TRUE(kit::CapturedBoxes().empty()) << "nothing is shown while gathering";
    ShowGatheredReports();
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("ROWCRAFT_LOG");
    ASSERT_EQ(kit::CapturedBoxes().size(), 1u);
    // Three reports give three lines under the mark: the first message spans two, each indented by
    // a space, and the repeated BGM message appears once.
    EXPECT_EQ(kit::CapturedBoxes()[0].text,
              "★実行エラー★\n"
              " セーブデータのフォルダの作成に失敗しました\n"
              " The save folder could not be made.\n"
              " BGM ID: 「2」 はリスト上に存在しない！");
    EXPECT_EQ(Occurrences(log, "error sound:"), 1) << log;

    // Gathering has ended: the next failure is told at once, and nothing is told twice.
    ShowGatheredReports();
    // The second call has nothing left to show, so the count stays at 1. The report after it is
    // shown directly and makes it 2.
    EXPECT_EQ(kit::CapturedBoxes().size(), 1u);
    ReportError("x");
    EXPECT_EQ(kit::CapturedBoxes().size(), 2u);
}

TEST_F(ErrorReportTest, AFailureToldOnceIsOnlyLoggedAgainUntilTheGameIsReset) {
    setenv("ROWCRAFT_LOG", "1", 1);
    testing::internal::CaptureStderr();
    for (int boat = 0; boat < 3; ++boat) {
        ReportError("BGM ID: 「2」 はリスト上に存在しない！");
    }
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("ROWCRAFT_LOG");
    // Three equal reports give one box and three log lines, two of which come with the note that
    // no box is shown.
    EXPECT_EQ(kit::CapturedBoxes().size(), 1u);
    EXPECT_EQ(Occurrences(log, "★実行エラー★ BGM ID: 「2」 はリスト上に存在しない！"), 3) << log;
    EXPECT_EQ(Occurrences(log, "no box again"), 2) << log;

    ResetErrorReports();
    ReportError("BGM ID: 「2」 はリスト上に存在しない！");
    // The reset forgets what was told but leaves the captured boxes alone, so the count goes from
    // 1 to 2.
    EXPECT_EQ(kit::CapturedBoxes().size(), 2u);
}

}  // namespace
