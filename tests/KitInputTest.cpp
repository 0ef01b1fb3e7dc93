// The kit's keyboard and joypads. Pads are exercised through SDL's virtual joysticks, plugged
// in and out while the kit's message pump watches.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/InputState.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/TestHooks.h"

namespace {

// Checks how raw keyboard and joypad state becomes the scan codes and pad bits that the game
// reads. The first tests call the scaling and mapping functions directly. The later ones inject
// keys, push key events or plug in virtual pads, let kit::ProcessMessages take in what SDL queued,
// and then read a snapshot with GetKeyboardState or GetPadState. The chosen input source outlives
// a single test, so the fixtures select it in SetUp and put it back in TearDown.
constexpr std::uint32_t Bit(int n) {
    return 1u << n;
}
// Buttons sit above the four direction bits: button 0 is bit 4 and button 23 is bit 27.
constexpr std::uint32_t ButtonBit(int button) {
    return Bit(4 + button);
}

// The expected values follow from a dead zone of 11468, which leaves 21299 steps up to 32767 to
// spread over 1000, with fractions cut towards zero. So 22000 gives 10532 * 1000 / 21299 = 494.48,
// read as 494, while 11469 is just outside the zone and still yields 0.
TEST(ScaleAxisTest, CentralThirtyFivePercentReadsZeroAndTheRestIsStretched) {
    const struct {
        int raw;
        int scaled;
    } cases[] = {
        {0, 0},       {11468, 0},     {-11468, 0},   {11469, 0},      {11500, 1},
        {22000, 494}, {-22000, -494}, {32767, 1000}, {-32768, -1000}, {-11500, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::ScaleAxis(c.raw), c.scaled) << c.raw;
    }
}

// Only the upper bound is asserted in the loop. The lower one follows from the rising order
// together with the table above, which pins -32768 to -1000.
TEST(ScaleAxisTest, IsMonotonicAndBounded) {
    int previous = kit::ScaleAxis(-32768);
    for (int raw = -32767; raw <= 32767; ++raw) {
        const int scaled = kit::ScaleAxis(raw);
        ASSERT_GE(scaled, previous) << raw;
        ASSERT_LE(scaled, 1000) << raw;
        previous = scaled;
    }
}

// Extended keys have 0x80 added to the code of their keypad twin, so Keypad 8 is 0x48 and Up is
// 0xC8. Mixing up the two would swap arrows and keypad digits.
TEST(KeyboardMapTest, SdlScancodesLandOnTheirScanCodes) {
    // Keys as SDL names them.
    const struct {
        const char* sdl;
        int code;
    } cases[] = {
        {"Escape", 0x01},
        {"Z", 0x2C},
        {"Up", 0xC8},
        {"Down", 0xD0},
        {"Left", 0xCB},
        {"Right", 0xCD},
        {"Home", 0xC7},
        {"End", 0xCF},
        {"PageUp", 0xC9},
        {"PageDown", 0xD1},
        {"Insert", 0xD2},
        {"Delete", 0xD3},
        {"A", 0x1E},
        {"1", 0x02},
        {"0", 0x0B},
        {"F1", 0x3B},
        {"F10", 0x44},
        {"F12", 0x58},
        {"Return", 0x1C},
        {"Space", 0x39},
        {"Left Shift", 0x2A},
        {"Right Ctrl", 0x9D},
        {"Right Alt", 0xB8},
        {"Keypad 8", 0x48},
        {"Keypad Enter", 0x9C},
        {"Keypad /", 0xB5},
    };
    for (const auto& c : cases) {
        const int scancode = kit::SdlScancode(c.sdl);
        // The scancode indexes the vector below, so a name that yields a negative number has to
        // stop the test here.
        ASSERT_GE(scancode, 0) << c.sdl;
        std::vector<unsigned char> sdl(kit::SdlScancodeCount());
        sdl[scancode] = 1;
        // Left uninitialised on purpose of the check: the loop reads all 256 entries, so the
        // mapping has to write zeros as well as ones.
        unsigned char keys[256];
        kit::MapKeyboardState(sdl.data(), kit::SdlScancodeCount(), keys);
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(keys[code], code == c.code ? 1 : 0) << c.sdl << " at code " << code;
        }
    }
}

TEST(KeyboardMapTest, ShortStateArraysAreNotOverrun) {
    // SDL numbers Z as 29 and Up as 82, so an array of 60 entries holds the first and ends before
    // the second. Keys past the end must read as released.
    std::vector<unsigned char> sdl(60, 1);
    unsigned char keys[256];
    kit::MapKeyboardState(sdl.data(), static_cast<int>(sdl.size()), keys);
    EXPECT_EQ(keys[0x2C], 1);  // Z lies inside the array
    EXPECT_EQ(keys[0xC8], 0);  // Up does not
}

// Injected keys are indexed by the game's scan codes, 0 to 255, not by SDL scancodes. They stay
// down until cleared, so the test clears them at both ends.
TEST(TestKeyboardTest, InjectedKeysAndAFailingSnapshot) {
    kit::ClearTestKeys();
    kit::SetTestKey(kit::key::Down, true);
    kit::SetTestKey(256, true);  // out of range: ignored
    kit::SetTestKey(-1, true);
    unsigned char keys[256];
    ASSERT_TRUE(kit::GetKeyboardState(keys));
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(keys[code], code == kit::key::Down ? 1 : 0) << code;
    }

    // An unavailable keyboard is reported through the return value, so callers must check it
    // before they use the array.
    kit::SetTestKeyboardAvailable(false);
    EXPECT_FALSE(kit::GetKeyboardState(keys));
    kit::SetTestKeyboardAvailable(true);
    kit::ClearTestKeys();
}

// Key events through the message pump, read as a windowed run reads the keyboard.
class PumpedKeysTest : public ::testing::Test {
protected:
    // The pump after the switch takes in events that earlier tests left queued, so they cannot
    // show up in the first frame a test reads.
    void SetUp() override {
        kit::UseEventKeyboard(true);
        kit::ProcessMessages();
    }
    void TearDown() override {
        kit::UseEventKeyboard(false);
        kit::ProcessMessages();
    }
};

// A press and its release within one pump still count for that frame; an auto-repeat followed
// by the release is the end of a hold, and must not hold the key one frame longer.
TEST_F(PumpedKeysTest, OnlyARealPressCountsAsATap) {
    const struct {
        const char* name;
        bool repeat;
        bool downThisFrame;
    } cases[] = {
        {"press and release", false, true},
        {"auto-repeat and release", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both events are queued before the one pump, so the key is already up again when the
        // snapshot is taken. Only the repeat flag tells a fresh tap from the end of a hold.
        ASSERT_TRUE(kit::PushKeyEvent("Z", true, c.repeat));
        ASSERT_TRUE(kit::PushKeyEvent("Z", false));
        kit::ProcessMessages();
        unsigned char keys[256];
        ASSERT_TRUE(kit::GetKeyboardState(keys));
        EXPECT_EQ(keys[kit::key::Z], c.downThisFrame ? 1 : 0);
        // A second pump with no new events stands for the next frame, where the tap must have worn
        // off.
        kit::ProcessMessages();
        ASSERT_TRUE(kit::GetKeyboardState(keys));
        EXPECT_EQ(keys[kit::key::Z], 0) << "the next frame";
    }
}

// Plugs virtual pads into SDL; the kit's message pump delivers their events.
class VirtualPadTest : public ::testing::Test {
protected:
    // Device pads have to be selected first, because a test pad set earlier, even an absent one,
    // hides the real devices.
    void SetUp() override {
        kit::UseDevicePads();
        ResetInput();
        Pump();
    }
    // The pads are destroyed before the pump so that it can deal with their removal. The absent
    // test pad then shields later tests from joysticks attached to the machine.
    void TearDown() override {
        pads_.clear();
        Pump();
        kit::SetTestPad(false, {});
        ResetInput();
    }

    static void Pump() { kit::ProcessMessages(); }

    // Returns a reference that stays valid while more pads are plugged in, since the vector moves
    // only the unique_ptrs. The check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    kit::VirtualPad& Plug(kit::VirtualPad::Layout layout, int axes, int buttons, int hats) {
        pads_.push_back(std::make_unique<kit::VirtualPad>(layout, axes, buttons, hats));
        EXPECT_TRUE(pads_.back()->Plugged());
        Pump();
        return *pads_.back();
    }

    static constexpr auto kController = kit::VirtualPad::Layout::Controller;
    static constexpr auto kPlain = kit::VirtualPad::Layout::Plain;
    std::vector<std::unique_ptr<kit::VirtualPad>> pads_;
};

TEST_F(VirtualPadTest, AControllerIsReadWithItsLayoutAndVanishesWhenUnplugged) {
    EXPECT_EQ(kit::GetPadCount(), 0);
    kit::VirtualPad& pad = Plug(kController, 6, 15, 0);
    ASSERT_EQ(kit::GetPadCount(), 1);

    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, 0u);
    // A centred hat reads -1, since 0 would be the angle for straight up.
    EXPECT_EQ(state.hat, -1);

    EXPECT_TRUE(pad.SetControllerButton("a", true));
    EXPECT_TRUE(pad.SetControllerButton("x", true));
    EXPECT_TRUE(pad.SetControllerButton("dpup", true));
    EXPECT_TRUE(pad.SetControllerButton("dpright", true));
    EXPECT_TRUE(pad.SetControllerAxis("lefty", -32768));
    Pump();
    ASSERT_TRUE(kit::GetPadState(&state));
    // The direction bits follow the stick, not the d-pad: dpright is held, yet the bit for right
    // stays clear. The d-pad appears in the hat alone, as 4500 hundredths of a degree clockwise
    // from up.
    EXPECT_EQ(state.bits, Bit(3) | ButtonBit(0) | ButtonBit(2));  // up, X, A
    EXPECT_EQ(state.stickX, 0);
    EXPECT_EQ(state.stickY, -1000);
    EXPECT_EQ(state.hat, 4500);

    ASSERT_EQ(UpdateInput(), 0);
    // Index 6 is the pad bit number: A is reported as button 2, and 4 + 2 = 6.
    EXPECT_EQ(g_input.padHold[6], 1) << "the bottom face button restarts";
    EXPECT_EQ(g_input.lastDevice, 1);

    // Unplugged mid-run: gone at once, even before its event arrives.
    pad.Unplug();
    // The count is read before the pump on purpose, so the kit cannot rely on the removal event
    // alone.
    EXPECT_EQ(kit::GetPadCount(), 0);
    EXPECT_FALSE(kit::GetPadState(&state));
    Pump();
    EXPECT_EQ(kit::GetPadCount(), 0);
    ASSERT_EQ(UpdateInput(), 0);
    EXPECT_EQ(g_input.padHold[6], 0) << "an unplugged pad holds nothing";
}

TEST_F(VirtualPadTest, APlainJoystickIsReadByButtonNumberStickAndFirstHat) {
    kit::VirtualPad& pad = Plug(kPlain, 2, 30, 1);
    ASSERT_EQ(kit::GetPadCount(), 1);

    pad.SetButton(2, true);
    pad.SetButton(23, true);
    pad.SetButton(24, true);  // beyond button 23: not reported
    pad.SetAxis(0, 32767);
    pad.SetAxis(1, 5000);  // inside the dead zone
    pad.SetHat(0, kit::VirtualPad::kHatLeft | kit::VirtualPad::kHatDown);
    Pump();

    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    // Bit 2 is right, set by the stick at full deflection. The hat points down and left but adds
    // no direction bits; it reads 22500, which is 225 degrees.
    EXPECT_EQ(state.bits, Bit(2) | ButtonBit(2) | ButtonBit(23));
    EXPECT_EQ(state.stickX, 1000);
    EXPECT_EQ(state.stickY, 0);
    EXPECT_EQ(state.hat, 22500);
}

// Each pad holds a different button, so the bits show which one was read and that the two are
// never merged.
TEST_F(VirtualPadTest, TheFirstPadPluggedInIsReadUntilItGoes) {
    kit::VirtualPad& first = Plug(kPlain, 2, 4, 0);
    kit::VirtualPad& second = Plug(kPlain, 2, 4, 0);
    ASSERT_EQ(kit::GetPadCount(), 2);
    first.SetButton(0, true);
    second.SetButton(1, true);
    Pump();

    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, ButtonBit(0));

    first.Unplug();
    Pump();
    ASSERT_EQ(kit::GetPadCount(), 1);
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, ButtonBit(1));
}

TEST_F(VirtualPadTest, ATestPadReplacesTheDevices) {
    Plug(kPlain, 2, 4, 0);
    kit::PadState injected;
    injected.bits = ButtonBit(5);
    kit::SetTestPad(false, injected);
    // An absent test pad still replaces the devices: the count is 0 although a virtual pad is
    // plugged in.
    EXPECT_EQ(kit::GetPadCount(), 0);
    kit::SetTestPad(true, injected);
    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, ButtonBit(5));
}

}  // namespace
