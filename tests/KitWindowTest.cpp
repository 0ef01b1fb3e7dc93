// The game window: its focus, fullscreen by F11 and Alt+Enter, and where the picture goes on a
// screen of another shape. The window is a real SDL window on the dummy video driver.
#include <gtest/gtest.h>

#include <string>

#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/Letterbox.h"
#include "kit/TestHooks.h"

namespace {

// The picture is scaled by the smaller of the two ratios and then centred. For 1920 by 1080 the
// ratios are 2.4 and 1.8, so 800 by 600 becomes 1440 by 1080, and half of the spare 480 is the 240
// on the left. An odd spare is halved downwards: 1921 leaves 481, and the left edge is still at
// 240.
TEST(LetterboxTest, KeepsThePictureShapeCentredWithBlackBars) {
    const struct {
        const char* name;
        int areaW, areaH;
        kit::ScreenRect expected;
    } cases[] = {
        {"same size", 800, 600, {0, 0, 800, 600}},
        {"same shape, larger", 1600, 1200, {0, 0, 1600, 1200}},
        {"wide screen: bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
        {"tall screen: bars above and below", 1280, 1024, {0, 32, 1280, 960}},
        {"portrait", 600, 800, {0, 175, 600, 450}},
        {"a pixel wider rounds into the left bar", 801, 600, {0, 0, 800, 600}},
        {"odd bars", 1921, 1080, {240, 0, 1440, 1080}},
        {"no area", 0, 600, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::Letterbox(c.areaW, c.areaH, 800, 600), c.expected) << c.name;
    }
    // A picture without width has no shape to keep, so the expected answer is the default
    // rectangle.
    EXPECT_EQ(kit::Letterbox(800, 600, 0, 600), kit::ScreenRect{}) << "no picture";
}

// A windowed kit on the dummy driver for each test; the headless kit comes back afterwards.
class KitWindowTest : public ::testing::Test {
protected:
    // The kit left running by earlier tests is shut down first, and the hook is set before Init so
    // that this Init already runs with it. The last check makes sure a window is really there to
    // be tested.
    void SetUp() override {
        kit::Shutdown();
        kit::OpenWindowOnHeadlessDriver(true);
        ASSERT_TRUE(kit::Init(kit::Config{}));
        ASSERT_FALSE(kit::IsHeadless());
    }
    // GoogleTest calls this even when SetUp failed, so the tests that follow get a headless kit
    // back either way.
    void TearDown() override {
        kit::Shutdown();
        kit::OpenWindowOnHeadlessDriver(false);
        kit::Config config;
        config.headless = true;
        ASSERT_TRUE(kit::Init(config));
    }

    // Both events are queued before the messages are processed, so afterwards the key is up again.
    // Only the press carries the repeat mark.
    static void Tap(const std::string& key, bool alt = false, bool repeat = false) {
        ASSERT_TRUE(kit::PushKeyEvent(key, true, repeat, alt));
        ASSERT_TRUE(kit::PushKeyEvent(key, false, false, alt));
        kit::ProcessMessages();
    }

    struct WindowState {
        int width = 0;
        int height = 0;
        bool fullscreen = false;
    };
    static WindowState Window() {
        WindowState state;
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value. On
        // failure the caller sees what was filled in, by default 0 by 0.
        EXPECT_TRUE(kit::GetWindowState(&state.width, &state.height, &state.fullscreen));
        return state;
    }
};

// Nothing gives the dummy driver's window the focus until a focus event says so.
TEST_F(KitWindowTest, TheActiveFlagStartsFromTheWindowsRealFocus) {
    EXPECT_FALSE(kit::IsWindowActive());
    kit::PushFocusEvent(true);
    kit::ProcessMessages();
    EXPECT_TRUE(kit::IsWindowActive());
    kit::PushFocusEvent(false);
    kit::ProcessMessages();
    EXPECT_FALSE(kit::IsWindowActive());
}

TEST_F(KitWindowTest, F11AndAltEnterToggleDesktopFullscreen) {
    const WindowState windowed = Window();
    EXPECT_EQ(windowed.width, 800);
    EXPECT_EQ(windowed.height, 600);
    ASSERT_FALSE(windowed.fullscreen);

    const struct {
        const char* name;
        const char* key;
        bool alt;
        bool repeat;
        bool toggles;
    } cases[] = {
        {"F11", "F11", false, false, true},
        {"F11 again", "F11", false, false, true},
        {"Alt+Enter", "Return", true, false, true},
        {"Alt+keypad Enter", "Keypad Enter", true, false, true},
        {"Enter alone", "Return", false, false, false},
        {"F11's auto-repeat", "F11", false, true, false},
        {"Alt+Escape", "Escape", true, false, false},
    };
    // The expected state carries over from case to case, so their order matters: on, off, on, off,
    // and then three taps that must leave the window as it is.
    bool fullscreen = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tap(c.key, c.alt, c.repeat);
        fullscreen = c.toggles ? !fullscreen : fullscreen;
        EXPECT_EQ(kit::IsFullscreen(), fullscreen);
        const WindowState state = Window();
        EXPECT_EQ(state.fullscreen, fullscreen);
        // The size is compared only when windowed, which also shows that leaving fullscreen brings
        // 800 by 600 back.
        if (!fullscreen) {
            EXPECT_EQ(state.width, 800);
            EXPECT_EQ(state.height, 600);
        }
    }
}

// The window's own size, for the settings: given, kept through fullscreen, and given back.
TEST_F(KitWindowTest, TheWindowedSizeIsKeptThroughFullscreen) {
    // A size unlike the starting 800 by 600, so that falling back to the default would show.
    kit::SetWindowedSize(1024, 700);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(kit::GetWindowedSize(&width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 700);
    Tap("F11");
    ASSERT_TRUE(kit::IsFullscreen());
    ASSERT_TRUE(kit::GetWindowedSize(&width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 700);
    Tap("F11");
    // This asks the window itself, where the checks above asked for the remembered size.
    EXPECT_EQ(Window().width, 1024);
    EXPECT_EQ(Window().height, 700);
}

TEST_F(KitWindowTest, EscapeStillReachesTheGameWhileFullscreen) {
    kit::SetFullscreen(true);
    ASSERT_TRUE(kit::IsFullscreen());
    // Only the press is sent, not a Tap, because the key must still be down when the keyboard is
    // read.
    ASSERT_TRUE(kit::PushKeyEvent("Escape", true));
    kit::ProcessMessages();
    unsigned char keys[256];
    ASSERT_TRUE(kit::GetKeyboardState(keys));
    EXPECT_EQ(keys[kit::key::Escape], 1);
    // The release keeps the test from ending with Escape held.
    EXPECT_TRUE(kit::PushKeyEvent("Escape", false));
    kit::ProcessMessages();
}

}  // namespace
