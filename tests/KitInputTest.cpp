// The kit's keyboard and joypads. Pads are exercised through SDL's virtual joysticks, plugged
// in and out while the kit's event handling watches.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/InputState.h"
#include "kit/Input.h"
#include "kit/InputDevices.h"

namespace {

constexpr std::uint32_t Bit(int n) {
    return 1u << n;
}
constexpr std::uint32_t ButtonBit(int button) {
    return Bit(4 + button);
}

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

TEST(ScaleAxisTest, IsMonotonicAndBounded) {
    int previous = kit::ScaleAxis(-32768);
    for (int raw = -32767; raw <= 32767; ++raw) {
        const int scaled = kit::ScaleAxis(raw);
        ASSERT_GE(scaled, previous) << raw;
        ASSERT_LE(scaled, 1000) << raw;
        previous = scaled;
    }
}

TEST(KeyboardMapTest, SdlScancodesLandOnTheirScanCodes) {
    const struct {
        SDL_Scancode sdl;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},   {SDL_SCANCODE_Z, 0x2C},         {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_DOWN, 0xD0},     {SDL_SCANCODE_LEFT, 0xCB},      {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_HOME, 0xC7},     {SDL_SCANCODE_END, 0xCF},       {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},    {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_F1, 0x3B},       {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_RETURN, 0x1C},   {SDL_SCANCODE_SPACE, 0x39},     {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RCTRL, 0x9D},    {SDL_SCANCODE_RALT, 0xB8},      {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    };
    for (const auto& c : cases) {
        std::array<unsigned char, SDL_NUM_SCANCODES> sdl{};
        sdl[c.sdl] = 1;
        unsigned char keys[256];
        kit::detail::MapKeyboardState(sdl.data(), SDL_NUM_SCANCODES, keys);
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(keys[code], code == c.code ? 1 : 0)
                << SDL_GetScancodeName(c.sdl) << " at code " << code;
        }
    }
}

TEST(KeyboardMapTest, ShortStateArraysAreNotOverrun) {
    std::array<unsigned char, 60> sdl{};
    sdl.fill(1);
    unsigned char keys[256];
    kit::detail::MapKeyboardState(sdl.data(), static_cast<int>(sdl.size()), keys);
    EXPECT_EQ(keys[0x2C], 1);  // Z lies inside the array
    EXPECT_EQ(keys[0xC8], 0);  // Up does not
}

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

    kit::SetTestKeyboardAvailable(false);
    EXPECT_FALSE(kit::GetKeyboardState(keys));
    kit::SetTestKeyboardAvailable(true);
    kit::ClearTestKeys();
}

// Plugs virtual pads into SDL and delivers SDL's events to the kit as the message pump does.
class VirtualPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::detail::StartInput();
        kit::detail::UseDevicePads();
        ResetInput();
        Pump();
    }
    void TearDown() override {
        for (SDL_Joystick* handle : handles_) {
            SDL_JoystickClose(handle);
        }
        for (int n = SDL_NumJoysticks() - 1; n >= 0; --n) {
            if (SDL_JoystickIsVirtual(n)) {
                SDL_JoystickDetachVirtual(n);
            }
        }
        Pump();
        kit::detail::StopInput();
        kit::SetTestPad(false, {});
        ResetInput();
    }

    static void Pump() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            kit::detail::HandleInputEvent(event);
        }
    }

    // Plugs a pad in and returns a handle of the test's own for moving its controls.
    SDL_Joystick* Plug(SDL_JoystickType type, int axes, int buttons, int hats) {
        const int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* handle = SDL_JoystickOpen(index);
        EXPECT_NE(handle, nullptr) << SDL_GetError();
        handles_.push_back(handle);
        Pump();
        return handle;
    }

    static void Unplug(SDL_Joystick* handle) {
        const SDL_JoystickID instance = SDL_JoystickInstanceID(handle);
        for (int n = 0; n < SDL_NumJoysticks(); ++n) {
            if (SDL_JoystickGetDeviceInstanceID(n) == instance) {
                SDL_JoystickDetachVirtual(n);
                return;
            }
        }
    }

    // The raw button of a controller-layout pad that SDL maps to `button`.
    static int RawButton(SDL_Joystick* handle, SDL_GameControllerButton button) {
        SDL_GameController* controller =
            SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(handle));
        const SDL_GameControllerButtonBind bind =
            SDL_GameControllerGetBindForButton(controller, button);
        EXPECT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON);
        return bind.value.button;
    }
    static int RawAxis(SDL_Joystick* handle, SDL_GameControllerAxis axis) {
        SDL_GameController* controller =
            SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(handle));
        const SDL_GameControllerButtonBind bind =
            SDL_GameControllerGetBindForAxis(controller, axis);
        EXPECT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS);
        return bind.value.axis;
    }

    std::vector<SDL_Joystick*> handles_;
};

TEST_F(VirtualPadTest, AControllerIsReadWithItsLayoutAndVanishesWhenUnplugged) {
    EXPECT_EQ(kit::GetPadCount(), 0);
    SDL_Joystick* pad = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_EQ(kit::GetPadCount(), 1);

    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, 0u);
    EXPECT_EQ(state.hat, -1);

    SDL_JoystickSetVirtualButton(pad, RawButton(pad, SDL_CONTROLLER_BUTTON_A), 1);
    SDL_JoystickSetVirtualButton(pad, RawButton(pad, SDL_CONTROLLER_BUTTON_X), 1);
    SDL_JoystickSetVirtualButton(pad, RawButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP), 1);
    SDL_JoystickSetVirtualButton(pad, RawButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT), 1);
    SDL_JoystickSetVirtualAxis(pad, RawAxis(pad, SDL_CONTROLLER_AXIS_LEFTY), -32768);
    Pump();
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, Bit(3) | ButtonBit(0) | ButtonBit(2));  // up, X, A
    EXPECT_EQ(state.stickX, 0);
    EXPECT_EQ(state.stickY, -1000);
    EXPECT_EQ(state.hat, 4500);

    ASSERT_EQ(UpdateInput(), 0);
    EXPECT_EQ(g_padHold[6], 1) << "the bottom face button restarts";
    EXPECT_EQ(g_lastDevice, 1);

    // Unplugged mid-run: gone at once, even before its event arrives.
    Unplug(pad);
    EXPECT_EQ(kit::GetPadCount(), 0);
    EXPECT_FALSE(kit::GetPadState(&state));
    Pump();
    EXPECT_EQ(kit::GetPadCount(), 0);
    ASSERT_EQ(UpdateInput(), 0);
    EXPECT_EQ(g_padHold[6], 0) << "an unplugged pad holds nothing";
}

TEST_F(VirtualPadTest, APlainJoystickIsReadByButtonNumberStickAndFirstHat) {
    SDL_Joystick* pad = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 30, 1);
    ASSERT_EQ(kit::GetPadCount(), 1);

    SDL_JoystickSetVirtualButton(pad, 2, 1);
    SDL_JoystickSetVirtualButton(pad, 23, 1);
    SDL_JoystickSetVirtualButton(pad, 24, 1);  // beyond button 23: not reported
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualAxis(pad, 1, 5000);  // inside the dead zone
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFTDOWN);
    Pump();

    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, Bit(2) | ButtonBit(2) | ButtonBit(23));
    EXPECT_EQ(state.stickX, 1000);
    EXPECT_EQ(state.stickY, 0);
    EXPECT_EQ(state.hat, 22500);
}

TEST_F(VirtualPadTest, TheFirstPadPluggedInIsReadUntilItGoes) {
    SDL_Joystick* first = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    SDL_Joystick* second = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_EQ(kit::GetPadCount(), 2);
    SDL_JoystickSetVirtualButton(first, 0, 1);
    SDL_JoystickSetVirtualButton(second, 1, 1);
    Pump();

    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, ButtonBit(0));

    Unplug(first);
    Pump();
    ASSERT_EQ(kit::GetPadCount(), 1);
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, ButtonBit(1));
}

TEST_F(VirtualPadTest, ATestPadReplacesTheDevices) {
    Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    kit::PadState injected;
    injected.bits = ButtonBit(5);
    kit::SetTestPad(false, injected);
    EXPECT_EQ(kit::GetPadCount(), 0);
    kit::SetTestPad(true, injected);
    kit::PadState state;
    ASSERT_TRUE(kit::GetPadState(&state));
    EXPECT_EQ(state.bits, ButtonBit(5));
}

}  // namespace
