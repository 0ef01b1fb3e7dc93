#include "base/InputState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/Input.h"
#include "kit/Kit.h"

InputState g_input;

namespace {

constexpr int kFullTurn = 36000;

// Counter-clockwise ranges (hundredths of a degree) that also steer each direction bit; the
// boundaries belong to both neighbours.
bool AngleSetsBit(int angle, int bit) {
    switch (bit) {
        case 0:  // down
            return angle >= 22500 && angle <= 31500;
        case 1:  // left
            return angle >= 13500 && angle <= 22500;
        case 2:  // right
            return angle <= 4500 || angle >= 31500;
        case 3:  // up
            return angle >= 4500 && angle <= 13500;
        default:
            return false;
    }
}

// Pad bits that mean the player is using the pad: the directions, the start buttons and the
// shoulders.
bool PadInUse() {
    constexpr int kSwitchBits[] = {kit::pad::Up,
                                   kit::pad::Down,
                                   kit::pad::Left,
                                   kit::pad::Right,
                                   kit::pad::A,
                                   kit::pad::B,
                                   kit::pad::LeftStick,
                                   kit::pad::LeftShoulder,
                                   kit::pad::RightShoulder};
    return std::any_of(std::begin(kSwitchBits), std::end(kSwitchBits),
                       [](int bit) { return g_input.padHold[bit] != 0; });
}

void UpdateKeys(const unsigned char keys[256], bool windowActive) {
    for (int code = 0; code < 256; ++code) {
        g_input.keyHold[code] = windowActive && keys[code] ? g_input.keyHold[code] + 1 : 0;
    }
}

void UpdatePad(const kit::PadState& pad) {
    const int angle = PadAngle(pad.hat, pad.stickX, pad.stickY);
    for (int bit = 0; bit < 32; ++bit) {
        const bool held = (pad.bits >> bit) & 1u;
        const bool steered = angle >= 0 && AngleSetsBit(angle, bit);
        g_input.padHold[bit] = held || steered ? g_input.padHold[bit] + 1 : 0;
    }
    if (PadInUse()) {
        g_input.lastDevice = 1;
    }
}

}  // namespace

bool IsControlHeld(int key, int padBit) {
    return g_input.lastDevice == 0 ? g_input.keyHold[key] != 0 : g_input.padHold[padBit] != 0;
}

int UpdateInput() {
    unsigned char keys[256] = {};
    if (!kit::GetKeyboardState(keys)) {
        return -1;
    }
    UpdateKeys(keys, kit::IsWindowActive());
    kit::PadState pad;
    if (kit::GetPadCount() > 0 && kit::GetPadState(&pad)) {
        UpdatePad(pad);
    } else {
        // A pad that is gone holds nothing; otherwise whatever it held when it was unplugged
        // would steer (or restart) for good. And the keyboard takes over again, or a player who
        // unplugged the pad could not steer at all.
        std::fill(std::begin(g_input.padHold), std::end(g_input.padHold), 0);
        g_input.lastDevice = 0;
    }
    return 0;
}

void ResetInput() {
    g_input = InputState{};
}

int PadAngle(int hat, int stickX, int stickY) {
    if (hat >= 0 && hat < kFullTurn) {
        // The hat counts clockwise from up, the stick counter-clockwise from right.
        return ((9000 - hat) % kFullTurn + kFullTurn) % kFullTurn;
    }
    if (1LL * stickX * stickX + 1LL * stickY * stickY > 10000) {
        const double degrees = -std::atan2(stickY, stickX) * 180.0 / std::numbers::pi;
        const int angle = static_cast<int>(std::trunc(degrees * 100.0));
        return angle < 0 ? angle + kFullTurn : angle;
    }
    return -1;
}
