// The kit's own error box: how it looks over the game's picture, and what answers it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "Golden.h"
#include "TestSupport.h"
#include "kit/Draw.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"

namespace {

const char* const kCaption = "Error!!";
const char* const kText =
    "★実行エラー★\n"
    " DXライブラリ の初期化に失敗しました！\n"
    " The game's window and drawing could not be started.";
// Long enough for any answer already queued; a box left unanswered gives up after it.
constexpr int kGiveUpMs = 500;
// The boxes are drawn with the game's font, taken from the repository's res folder.
const std::string kGameFont = (test::SourceDir() / "res/font/Mplus1-SemiBold.otf").string();
const std::string kDefaultFont = "./res/font/Mplus1-SemiBold.otf";

// The sea's colours in bands, so that the darkened picture around the box shows.
void DrawPicture() {
    for (int band = 0; band < 6; ++band) {
        kit::DrawBox(0, band * 100, 800, band * 100 + 100,
                     kit::GetColor(40 * band, 120 + 20 * band, 220 - 25 * band));
    }
}

class KitMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::ClearBackBuffer();
        kit::SetBoxFontFile(kGameFont);
    }
    void TearDown() override {
        kit::ClearBackBuffer();
        kit::ProcessMessages();  // nothing a case left queued reaches the next test
        kit::SetBoxFontFile(kDefaultFont);
    }
};

TEST_F(KitMessageBoxTest, DrawsTheJapaneseAndEnglishLinesOverThePicture) {
    DrawPicture();
    ASSERT_TRUE(kit::DrawErrorBoxInBackBuffer(kCaption, kText));
    test::ExpectMatchesGolden("message_box");
}

TEST_F(KitMessageBoxTest, KeysClicksAndPadButtonsAnswerIt) {
    struct Case {
        const char* name;
        std::function<void()> act;
        kit::BoxAnswer answer;
    };
    const auto press = [](const char* key) {
        return [key] {
            kit::PushKeyEvent(key, true);
            kit::PushKeyEvent(key, false);
        };
    };
    const Case cases[] = {
        {"Enter", press("Return"), kit::BoxAnswer::Ok},
        {"keypad Enter", press("Keypad Enter"), kit::BoxAnswer::Ok},
        {"Space", press("Space"), kit::BoxAnswer::Ok},
        {"Escape", press("Escape"), kit::BoxAnswer::Ok},
        {"click on OK", [] { kit::PushMouseClick(400, 361); }, kit::BoxAnswer::Ok},
        {"click on the words", [] { kit::PushMouseClick(250, 290); }, kit::BoxAnswer::Ok},
        {"click beside the box", [] { kit::PushMouseClick(20, 20); }, kit::BoxAnswer::Unanswered},
        // Released after the box is gone, where the game would take Escape as its quit key.
        {"Escape held", [] { kit::PushKeyEvent("Escape", true); }, kit::BoxAnswer::Unanswered},
        // Released in the box, but pressed before it: not meant for it.
        {"Enter let go", [] { kit::PushKeyEvent("Return", false); }, kit::BoxAnswer::Unanswered},
        {"another key", press("Z"), kit::BoxAnswer::Unanswered},
        {"nothing", [] {}, kit::BoxAnswer::Unanswered},
    };
    for (const Case& c : cases) {
        kit::ProcessMessages();
        c.act();
        EXPECT_EQ(kit::AnswerBoxInBackBuffer(kCaption, kText, kGiveUpMs), c.answer) << c.name;
    }
}

TEST_F(KitMessageBoxTest, APadButtonAnswersIt) {
    kit::VirtualPad pad(kit::VirtualPad::Layout::Plain, 2, 4, 0);
    ASSERT_TRUE(pad.Plugged());
    kit::ProcessMessages();  // the kit opens the pad
    pad.SetButton(1, true);
    EXPECT_EQ(kit::AnswerBoxInBackBuffer(kCaption, kText, kGiveUpMs), kit::BoxAnswer::Ok);
    pad.SetButton(1, false);
}

// A quit stays asked for once the box has gone, so each case runs in a process of its own.
TEST(KitMessageBoxQuitTest, AClosedWindowOrAQuitSignalEndsItAndTheQuitStands) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"window closed", [] { kit::PushCloseEvent(); }},
        // Closed while the error sound played, before the box came up.
        {"window closed before",
         [] {
             kit::PushCloseEvent();
             kit::ProcessMessages();
         }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                c.act();
                const kit::BoxAnswer answer =
                    kit::AnswerBoxInBackBuffer(kCaption, kText, kGiveUpMs);
                const bool quitStands = kit::ProcessMessages() == -1;
                std::_Exit(answer == kit::BoxAnswer::Quit && quitStands ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

}  // namespace
