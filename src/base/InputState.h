// Hold counters for every key and pad bit: 0 up, n held for n frames, 1 pressed this frame.
#pragma once
#include <cstdint>

// Everything the input remembers between frames; a reset builds a fresh one.
struct InputState {
    std::int32_t keyHold[256] = {};
    std::int32_t padHold[32] = {};
    std::int32_t lastDevice = 0;  // 0 keyboard, 1 joypad once used
};
extern InputState g_input;

// Whether a control is held on the device in use: `key` (a kit::key scan code) on the keyboard,
// `padBit` on a joypad once one has been used.
bool IsControlHeld(int key, int padBit);

// Returns 0, or -1 when no keyboard snapshot could be taken (nothing changes then).
int UpdateInput();
void ResetInput();  // back to the state at load (tests)

// The direction angle of a pad reading in hundredths of a degree, counter-clockwise from right
// (9000 up), or -1 for none: from the hat when it shows a direction, else from the stick when it
// is pushed beyond a radius of 100.
int PadAngle(int hat, int stickX, int stickY);
