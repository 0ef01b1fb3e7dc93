// The kit's lifetime and the small services beside it: quitting, headless detection, message
// boxes, run-time libraries and the log.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/Library.h"
#include "kit/Log.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"

namespace {

// Sets or clears an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer that getenv returned. A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadValue_ = old != nullptr;
        old_ = hadValue_ ? old : "";
        value == nullptr ? unsetenv(name) : setenv(name, value, 1);
    }
    // Restores the saved state, so nested instances unwind correctly in reverse order of creation.
    ~ScopedEnv() { hadValue_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string, since old_ is
    // empty in both cases.
    bool hadValue_;
};

// Tests that restart the kit leave it as the test environment made it.
class KitLifetime : public ::testing::Test {
protected:
    // Runs after the test body's ScopedEnv objects are gone, so Init sees the restored
    // environment. A body may end with the kit up or down, as some cases expect Init to fail.
    void TearDown() override {
        kit::Shutdown();
        kit::Config config;
        config.headless = true;
        ASSERT_TRUE(kit::Init(config));
    }
};

// The kit is restarted for each signal because a quit request sticks. Without that, the second
// pass would begin with ProcessMessages already returning -1.
TEST_F(KitLifetime, SignalsAskToQuitAndTheAnswerSticks) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        kit::Shutdown();
        kit::Config config;
        config.headless = true;
        ASSERT_TRUE(kit::Init(config));
        EXPECT_EQ(kit::ProcessMessages(), 0);
        // raise returns only after the handler has run, so the very next pump must report the
        // request.
        std::raise(signal);
        EXPECT_EQ(kit::ProcessMessages(), -1);
        EXPECT_EQ(kit::ProcessMessages(), -1);
    }
}

// One way of starting the kit and its expected outcome. expectedHeadless is not looked at when
// expectedUp is false.
struct StartCase {
    const char* name;
    const char* videoDriver;  // null: unset
    bool headlessConfig;
    bool expectedUp;
    bool expectedHeadless;
};

TEST_F(KitLifetime, ChoosesHeadlessOrRefusesWithoutADisplay) {
    // Both display variables are removed so that a desktop session on the test machine cannot make
    // the last case succeed.
    ScopedEnv noX("DISPLAY", nullptr);
    ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    const StartCase cases[] = {
        {"headless asked by config", nullptr, true, true, true},
        {"dummy driver", "dummy", false, true, true},
        {"offscreen driver", "offscreen", false, true, true},
        {"no display at all", nullptr, false, false, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Init, which is where the driver choice takes effect, and restored at the end
        // of each pass.
        ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
        kit::Shutdown();
        kit::Config config;
        config.headless = c.headlessConfig;
        EXPECT_EQ(kit::Init(config), c.expectedUp);
        EXPECT_EQ(kit::IsInitialised(), c.expectedUp);
        if (c.expectedUp) {
            EXPECT_EQ(kit::IsHeadless(), c.expectedHeadless);
            // Reading back a full 800 by 600 picture shows that a headless start still provides
            // something to draw on.
            std::vector<std::uint32_t> pixels(800 * 600);
            EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
        }
    }
}

// The error box after a failed start says little; the log says which SDL call failed and why.
TEST_F(KitLifetime, AFailedStartLeavesItsCauseInTheLog) {
    ScopedEnv log("ROWCRAFT_LOG", "1");
    const struct {
        const char* name;
        const char* videoDriver;
        const char* display;
        const char* expected;
    } cases[] = {
        {"a driver SDL does not have", "nosuchdriver", nullptr, "SDL_Init failed: "},
        {"no display at all", nullptr, nullptr, "no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
        ScopedEnv noX("DISPLAY", c.display);
        ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
        // The old kit is shut down before the capture begins, so the captured text comes from the
        // failing Init alone.
        kit::Shutdown();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(kit::Init(kit::Config{}));
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find(c.expected), std::string::npos) << logged;
    }
}

TEST(KitMessageBox, CapturedBoxesAreRecordedAndHeadlessOnesGoToStderr) {
    kit::ClearCapturedBoxes();
    kit::ShowErrorBox("Error!!", "セーブデータのフォルダの作成に失敗しました", true);
    // An ASSERT, because the next lines index the first box and would read past the end of an
    // empty list.
    ASSERT_EQ(kit::CapturedBoxes().size(), 1u);
    EXPECT_EQ(kit::CapturedBoxes()[0].caption, "Error!!");
    EXPECT_EQ(kit::CapturedBoxes()[0].text, "セーブデータのフォルダの作成に失敗しました");
    EXPECT_TRUE(kit::CapturedBoxes()[0].ownedByWindow);
    kit::ClearCapturedBoxes();

    // With capture off, a headless kit has nowhere to show a box and prints its caption and text
    // instead. Capture is switched on again before the checks, as the other tests expect it.
    kit::CaptureBoxes(false);
    testing::internal::CaptureStderr();
    kit::ShowErrorBox("Error!!", "no display here", false);
    std::string printed = testing::internal::GetCapturedStderr();
    kit::CaptureBoxes(true);
    EXPECT_NE(printed.find("Error!!"), std::string::npos);
    EXPECT_NE(printed.find("no display here"), std::string::npos);
    EXPECT_TRUE(kit::CapturedBoxes().empty());
}

// Every hook a test may have set goes back at once; the environment's capture and clock are then
// set again, as each run sets them at its start.
TEST(KitTestHooks, ResetPutsEveryHookBackAsAtStart) {
    // Each hook is moved away from its starting value first, so a reset that forgot one would
    // leave a visible trace below.
    kit::SetTestKey(kit::key::Z, true);
    kit::SetTestKeyboardAvailable(false);
    kit::PadState pad;
    pad.bits = 1u << kit::pad::A;
    kit::SetTestPad(true, pad);
    kit::SetTestClock(5000);
    kit::ShowErrorBox("Error!!", "captured before the reset", false);

    kit::ResetTestHooks();
    testing::internal::CaptureStderr();
    kit::ShowErrorBox("Error!!", "shown after the reset", false);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The results are stored before capture and the test clock are switched on again, so the
    // checks see the state the reset left rather than the environment's settings.
    const bool capturedAfterReset = !kit::CapturedBoxes().empty();
    unsigned char keys[256] = {};
    const bool keyboardRead = kit::GetKeyboardState(keys);
    const int pads = kit::GetPadCount();
    kit::CaptureBoxes(true);
    kit::UseTestClock(true);

    EXPECT_FALSE(capturedAfterReset) << "the captured boxes and the capture itself are gone";
    EXPECT_NE(printed.find("shown after the reset"), std::string::npos);
    EXPECT_TRUE(keyboardRead) << "the keyboard is there again";
    EXPECT_EQ(keys[kit::key::Z], 0);
    EXPECT_EQ(pads, 0) << "the test pad is unplugged";
    // The clock had been set to 5000 before the reset, so 0 shows that switching it on again does
    // not bring back the old time.
    EXPECT_EQ(kit::GetNowMs(), 0) << "the test clock starts again from 0";
}

// Failures come back as null instead of ending the run, so callers have to check both the library
// and each symbol.
TEST(KitLibrary, OpensResolvesAndRejects) {
    void* library = kit::OpenLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(kit::FindSymbol(library, "cos"), nullptr);
    EXPECT_EQ(kit::FindSymbol(library, "NoSuchExport"), nullptr);
    kit::CloseLibrary(library);
    EXPECT_EQ(kit::OpenLibrary("./no-such-library.so"), nullptr);
    EXPECT_EQ(kit::OpenLibrary(""), nullptr);
    // On glibc a null handle means RTLD_DEFAULT, so a plain dlsym could find cos in a library
    // already loaded. The kit has to turn null away itself.
    EXPECT_EQ(kit::FindSymbol(nullptr, "cos"), nullptr);
    kit::CloseLibrary(nullptr);
}

// The variable changes between the two halves within one process, so the log must not remember the
// first answer it got.
TEST(KitLog, SilentUnlessAskedFor) {
    {
        ScopedEnv off("ROWCRAFT_LOG", nullptr);
        testing::internal::CaptureStderr();
        kit::LogLine("▽OOPS▽ hidden");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ScopedEnv on("ROWCRAFT_LOG", "1");
    testing::internal::CaptureStderr();
    kit::LogLine("▽OOPS▽ shown");
    // A newline is added only where the line lacks one; otherwise this line would be followed by a
    // blank one.
    kit::LogLine("a line that ends itself\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "▽OOPS▽ shown\na line that ends itself\n");
}

}  // namespace
