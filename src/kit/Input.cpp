/*
 * Turns SDL's keyboard, pads and touch into the key table and pad state that the game polls. For
 * each pump of events, BeginInputEvents clears the old taps, then HandleInputEvent records new
 * taps, finger positions and pads that come or go. GetKeyboardState and GetPadState later combine
 * those records, shared in g_kit.input, with the devices' current state. The hooks in g_kit.hooks
 * are consulted first and can stand in for the devices. StartInput and StopInput count their
 * calls, so pads stay available from the first start to the matching last stop.
 */
#include "kit/Input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/InputDevices.h"
#include "kit/Kit.h"
#include "kit/KitState.h"
#include "kit/SdlFailure.h"
#include "kit/TestHooks.h"

namespace kit {
namespace {

using detail::OpenPad;

// ---- Keyboard -------------------------------------------------------------------------------

struct KeyCode {
    // Index into SDL's key state array; MapKeyboardState checks it against the array's length
    // before use.
    SDL_Scancode sdl;
    // Index into the 256-entry key table, which one byte cannot overrun. Two SDL keys may share a
    // code, as BACKSLASH and NONUSHASH do with 0x2B.
    unsigned char code;  // DirectInput scan code
};

// Every key of a standard (and a Japanese) keyboard, from SDL's USB-based scancodes to the
// scan codes the game indexes its key counters by.
constexpr KeyCode kKeyCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_LANG5, 0x94},  // zenkaku/hankaku
    {SDL_SCANCODE_STOP, 0x95},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// ---- Joypads --------------------------------------------------------------------------------

// Button numbers of a pad SDL knows the layout of. The bottom face button is button 2, the one
// the game waits for to start the next boat:
//   0 X (left face)   1 Y (top face)   2 A (bottom face)   3 B (right face)
//   4 left shoulder   5 right shoulder   6 back   7 start   8 left stick   9 right stick
//   10 guide   11 misc   12..15 paddles 1..4   16 touchpad
// The D-pad is read as the hat.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

// With the buttons starting at bit 4, 24 of them end at bit 27 and fit the 32-bit mask.
constexpr int kMaxButtons = 24;
// Bits 0 to 3 hold the stick's directions, see StickBits.
constexpr int kFirstButtonBit = 4;

// Pads are told apart by instance id, which stays with a device while it is connected; a device
// index can shift when another pad comes or goes.
bool IsOpen(SDL_JoystickID instance) {
    return std::any_of(detail::g_kit.input.pads.begin(), detail::g_kit.input.pads.end(),
                       [instance](const OpenPad& pad) { return pad.instance == instance; });
}

// May be called repeatedly for one device: SDL announces a game controller both as a joystick and
// as a controller, and StartInput may have opened it already. The check on the instance id makes
// the later calls do nothing.
void OpenDevice(int deviceIndex) {
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative id means the index no longer names a device.
    if (instance < 0 || IsOpen(instance)) {
        return;
    }
    OpenPad pad;
    pad.instance = instance;
    if (SDL_IsGameController(deviceIndex)) {
        pad.controller.reset(SDL_GameControllerOpen(deviceIndex));
        if (!pad.controller) {
            detail::LogSdlFailure("SDL_GameControllerOpen");
        }
    }
    // Reached for a pad without a known layout, and also when opening it as a controller failed.
    // So a stored pad holds exactly one of the two handles, and GetPadState picks its reader by
    // that.
    if (!pad.controller) {
        pad.joystick.reset(SDL_JoystickOpen(deviceIndex));
    }
    if (pad.controller || pad.joystick) {
        detail::g_kit.input.pads.push_back(std::move(pad));
    } else {
        detail::LogSdlFailure("SDL_JoystickOpen");
    }
}

// An id that is not in the list removes nothing, so the second of a controller's two removal
// events does no harm.
void CloseDevice(SDL_JoystickID instance) {
    std::erase_if(detail::g_kit.input.pads,
                  [instance](const OpenPad& pad) { return pad.instance == instance; });
}

// The pad opened earliest wins among those still attached. The pointer is into the pad list, so it
// must not be kept across a device being added or removed.
const OpenPad* FirstAttachedPad() {
    for (const OpenPad& pad : detail::g_kit.input.pads) {
        if (pad.Attached()) {
            return &pad;
        }
    }
    return nullptr;
}

// Hundredths of a degree clockwise from up, -1 when centred or pressed in opposing directions.
int HatAngle(bool up, bool right, bool down, bool left) {
    // Opposing directions cancel before the angle is chosen, so up, down and right together read
    // as plain right, 9000.
    if (up && down) {
        up = down = false;
    }
    if (left && right) {
        left = right = false;
    }
    if (up) {
        // A sideways press turns the angle by 45 degrees: up with right is 4500, up with left is
        // 31500.
        return right ? 4500 : left ? 31500 : 0;
    }
    if (down) {
        return right ? 13500 : left ? 22500 : 18000;
    }
    return right ? 9000 : left ? 27000 : -1;
}

// Bit 0 is down, 1 left, 2 right and 3 up, as y grows downwards. A diagonal sets two bits. The
// values come from ScaleAxis, so a stick within the dead zone is 0 and sets none.
std::uint32_t StickBits(int x, int y) {
    std::uint32_t bits = 0;
    if (y > 0) {
        bits |= 1u << 0;
    }
    if (x < 0) {
        bits |= 1u << 1;
    }
    if (x > 0) {
        bits |= 1u << 2;
    }
    if (y < 0) {
        bits |= 1u << 3;
    }
    return bits;
}

// Button 0 is bit 4, so button 2 gives 0x40. The number must stay below 28, or the shift would
// leave the 32 bits.
std::uint32_t ButtonBit(int button) {
    return 1u << (kFirstButtonBit + button);
}

// Adds to `bits` without clearing them, so the caller must pass a fresh PadState.
void ReadController(SDL_GameController* controller, PadState* state) {
    state->stickX = ScaleAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
    state->stickY = ScaleAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    int button = 0;
    // The position in the table is the button number, so reordering the table would renumber the
    // game's buttons. A button the pad lacks reads as not pressed but still takes up its number.
    for (SDL_GameControllerButton sdlButton : kControllerButtons) {
        if (SDL_GameControllerGetButton(controller, sdlButton)) {
            state->bits |= ButtonBit(button);
        }
        ++button;
    }
    auto held = [controller](SDL_GameControllerButton b) {
        return SDL_GameControllerGetButton(controller, b) != 0;
    };
    state->hat =
        HatAngle(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                 held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
}

// Reads a pad whose layout SDL does not know: the first two axes are taken as the stick and the
// first hat as the D-pad, with buttons in the device's own order. An axis that does not exist
// reads 0.
void ReadJoystick(SDL_Joystick* joystick, PadState* state) {
    const int axes = SDL_JoystickNumAxes(joystick);
    state->stickX = axes > 0 ? ScaleAxis(SDL_JoystickGetAxis(joystick, 0)) : 0;
    state->stickY = axes > 1 ? ScaleAxis(SDL_JoystickGetAxis(joystick, 1)) : 0;
    // Further buttons are ignored to stay inside the mask. SDL returns a negative count on error,
    // and then the loop does not run.
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), kMaxButtons);
    for (int button = 0; button < buttons; ++button) {
        if (SDL_JoystickGetButton(joystick, button)) {
            state->bits |= ButtonBit(button);
        }
    }
    // Without a hat, `hat` keeps the value a fresh PadState has.
    if (SDL_JoystickNumHats(joystick) > 0) {
        const Uint8 hat = SDL_JoystickGetHat(joystick, 0);
        state->hat =
            HatAngle(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
    }
}

// ---- Touch ----------------------------------------------------------------------------------

// A finger held on the upper half of the picture steers up, on the lower half down, as the
// arrow keys do; a finger put down is also a tap of Z, which starts the next boat.
constexpr SDL_Scancode kTouchUp = SDL_SCANCODE_UP;
constexpr SDL_Scancode kTouchDown = SDL_SCANCODE_DOWN;
constexpr SDL_Scancode kTouchTap = SDL_SCANCODE_Z;

// `held` is indexed by SDL scancode. Fingers only set entries, so they add to the keys already
// down and never release one; fingers on both halves hold both up and down.
template <std::size_t N>
void HoldTouchedKeys(std::array<unsigned char, N>& held) {
    for (const auto& [finger, y] : detail::g_kit.input.fingers) {
        // SDL gives y as a fraction of the height from the top, so exactly 0.5 counts as the lower
        // half.
        held[y < 0.5f ? kTouchUp : kTouchDown] = 1;
    }
}

void TrackFinger(const SDL_TouchFingerEvent& event, bool down) {
    auto& fingers = detail::g_kit.input.fingers;
    // The old entry goes first, so a finger has one position however many events it sends. For a
    // lifted finger this removal is all that happens.
    std::erase_if(fingers, [&event](const auto& held) { return held.first == event.fingerId; });
    if (down) {
        fingers.emplace_back(event.fingerId, event.y);
    }
}

void HandleTouchEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_FINGERDOWN:
            TrackFinger(event.tfinger, true);
            // Lasts until the next BeginInputEvents, so a brief touch is still seen, while a
            // finger kept down does not keep Z down.
            detail::g_kit.input.tapped[kTouchTap] = true;
            break;
        case SDL_FINGERMOTION:
            // A moved finger is stored anew but makes no tap, so sliding across the middle changes
            // the steering without pressing Z again.
            TrackFinger(event.tfinger, true);
            break;
        case SDL_FINGERUP:
            TrackFinger(event.tfinger, false);
            break;
        default:
            break;
    }
}

}  // namespace

// ---- Keyboard -------------------------------------------------------------------------------

void MapKeyboardState(const unsigned char* sdlState, int sdlCount, unsigned char keys[256]) {
    // Clearing first lets the loop only ever set entries. Of two keys that share a code, the one
    // that is up then cannot undo the one that is down.
    std::fill(keys, keys + 256, 0);
    for (const KeyCode& key : kKeyCodes) {
        if (key.sdl < sdlCount && sdlState[key.sdl]) {
            keys[key.code] = 1;
        }
    }
}

// On false `keys` is left untouched. Otherwise the table comes either from the test keys or from
// the real keyboard joined with taps and fingers, never from both.
bool GetKeyboardState(unsigned char keys[256]) {
    if (!detail::g_kit.hooks.keyboardAvailable) {
        return false;
    }
    if (IsHeadless() && !detail::g_kit.hooks.eventKeyboard) {
        // Test keys are already stored under the game's codes, so they skip the SDL mapping, and
        // taps and fingers do not reach them.
        std::copy(detail::g_kit.hooks.testKeys.begin(), detail::g_kit.hooks.testKeys.end(), keys);
        return true;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (state == nullptr) {
        detail::LogSdlFailure("SDL_GetKeyboardState");
        return false;
    }
    // Keys tapped since the last pump count as down for this frame, however short the tap.
    std::array<unsigned char, SDL_NUM_SCANCODES> held{};
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        // For a key pressed and released within one pump the state is already 0, and the tap flag
        // alone makes it read as down.
        held[code] = (code < count && state[code]) || detail::g_kit.input.tapped[code] ? 1 : 0;
    }
    // Touch is merged while the table is still in SDL scancodes, so it goes through the same
    // mapping as real keys.
    HoldTouchedKeys(held);
    MapKeyboardState(held.data(), SDL_NUM_SCANCODES, keys);
    return true;
}

// `code` is a game key code and not an SDL scancode; one outside the table is ignored.
void SetTestKey(int code, bool down) {
    if (code >= 0 && code < 256) {
        detail::g_kit.hooks.testKeys[code] = down ? 1 : 0;
    }
}

void ClearTestKeys() {
    detail::g_kit.hooks.testKeys.fill(0);
}

void SetTestKeyboardAvailable(bool available) {
    detail::g_kit.hooks.keyboardAvailable = available;
}

void UseEventKeyboard(bool enabled) {
    detail::g_kit.hooks.eventKeyboard = enabled;
    // Taps gathered before the switch would otherwise show up as key presses in the next read.
    detail::g_kit.input.tapped.fill(false);
}

// ---- Joypads --------------------------------------------------------------------------------

int ScaleAxis(int raw) {
    // Each half of the axis has its own full travel (-32768 and 32767); the inner 35 % of it
    // reads 0 and the rest is stretched to 0..1000.
    const long long full = raw < 0 ? 32768 : 32767;
    // The clamp holds a raw value beyond the axis range to full travel, so the result never passes
    // 1000 either way.
    const long long magnitude = std::min<long long>(std::llabs(raw), full);
    // Multiplying by 100 keeps the 35 % exact in integers. For raw 16384 this is 1638400 - 1146845
    // = 491555.
    const long long beyondDeadZone = magnitude * 100 - full * 35;
    if (beyondDeadZone <= 0) {
        return 0;
    }
    // The remaining 65 % of the travel is spread over 1000: 491555 * 1000 / 2129855 gives 230, and
    // raw -32768 gives exactly -1000. Division truncates, so a value barely past the dead zone can
    // still read 0.
    const int scaled = static_cast<int>(beyondDeadZone * 1000 / (full * 65));
    return raw < 0 ? -scaled : scaled;
}

// An active test pad replaces the real ones entirely, so the count is then 0 or 1 whatever is
// plugged in.
int GetPadCount() {
    if (detail::g_kit.hooks.testPadActive) {
        return detail::g_kit.hooks.testPadConnected ? 1 : 0;
    }
    return static_cast<int>(std::count_if(detail::g_kit.input.pads.begin(),
                                          detail::g_kit.input.pads.end(),
                                          [](const OpenPad& pad) { return pad.Attached(); }));
}

bool GetPadState(PadState* state) {
    if (detail::g_kit.hooks.testPadActive) {
        // With the test pad unplugged `state` is not written, the same as when no real pad is
        // attached.
        if (detail::g_kit.hooks.testPadConnected) {
            *state = detail::g_kit.hooks.testPad;
        }
        return detail::g_kit.hooks.testPadConnected;
    }
    const OpenPad* pad = FirstAttachedPad();
    if (pad == nullptr) {
        return false;
    }
    // The readers add button bits to what is there, so they start from a new PadState and the
    // caller's old bits cannot leak in.
    PadState read;
    if (pad->controller) {
        ReadController(pad->controller.get(), &read);
    } else {
        ReadJoystick(pad->joystick.get(), &read);
    }
    // Done after either reader, because the direction bits come from the scaled stick values. The
    // hat sets no direction bits.
    read.bits |= StickBits(read.stickX, read.stickY);
    *state = read;
    return true;
}

// Real pads are ignored from here on until UseDevicePads, even when `connected` is false; that
// case plays a machine with no pad.
void SetTestPad(bool connected, const PadState& state) {
    detail::g_kit.hooks.testPadActive = true;
    detail::g_kit.hooks.testPadConnected = connected;
    detail::g_kit.hooks.testPad = state;
}

void UseDevicePads() {
    detail::g_kit.hooks.testPadActive = false;
    detail::g_kit.hooks.testPadConnected = false;
    detail::g_kit.hooks.testPad = PadState{};
}

// ---- Lifetime and events --------------------------------------------------------------------

void detail::StartInput() {
    // Only the first start sets things up. The count rises even if the pads fail below, so each
    // start still needs its own StopInput.
    if (detail::g_kit.input.starts++ > 0) {
        return;
    }
    // The game keeps running, and reading its pad, while the window is in the background.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The outcome is remembered so that StopInput quits only what was started and HandleInputEvent
    // leaves device events alone when there is no pad system.
    detail::g_kit.input.padSystemUp =
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    if (!detail::g_kit.input.padSystemUp) {
        detail::LogSdlFailure("SDL_InitSubSystem (pads)");
        return;  // no pads then; the keyboard still works
    }
    // Opens pads already plugged in. SDL may announce the same ones again as added events, which
    // OpenDevice then skips.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        OpenDevice(index);
    }
}

void detail::StopInput() {
    // A stop without a start is ignored, so the count cannot go below zero. After two starts, the
    // first stop only lowers it to 1.
    if (detail::g_kit.input.starts == 0 || --detail::g_kit.input.starts > 0) {
        return;
    }
    // The pads are closed while the subsystem that owns them is still running.
    detail::g_kit.input.pads.clear();
    if (detail::g_kit.input.padSystemUp) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        detail::g_kit.input.padSystemUp = false;
    }
}

// Must come before a pump's events are handled: called after them, it would erase the new taps
// before GetKeyboardState could see them. Fingers are kept, as a finger resting still sends no
// further events.
void detail::BeginInputEvents() {
    detail::g_kit.input.tapped.fill(false);
}

void detail::HandleInputEvent(const SDL_Event& event) {
    // A key pressed and released within one pump would never show in the keyboard state. Only
    // a real press is a tap: the auto-repeat of a held key would hold it a frame past its
    // release.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
        event.key.keysym.scancode < SDL_NUM_SCANCODES) {
        detail::g_kit.input.tapped[event.key.keysym.scancode] = true;
    }
    // Comes before the pad check so that touch works even when the pad system failed to start.
    HandleTouchEvent(event);
    if (!detail::g_kit.input.padSystemUp) {
        return;
    }
    // Added events carry a device index, removed events an instance id.
    switch (event.type) {
        case SDL_JOYDEVICEADDED:
            // The index is used at once, while it still names the device that was added.
            OpenDevice(event.jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            OpenDevice(event.cdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            // A pad unplugged here leaves the list, so FirstAttachedPad moves on to the next one
            // still attached.
            CloseDevice(event.jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            CloseDevice(event.cdevice.which);
            break;
        default:
            break;
    }
}

}  // namespace kit
