// Keyboard by DirectInput scan code and the first joypad, as snapshots the game polls.
#pragma once
#include <cstdint>

namespace kit {

// The keys the game answers to, by the scan code its key counters are indexed by.
namespace key {
constexpr int Escape = 0x01;
constexpr int Return = 0x1C;
constexpr int P = 0x19;
constexpr int Z = 0x2C;
constexpr int F1 = 0x3B;
constexpr int Pause = 0xC5;
constexpr int Up = 0xC8;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
constexpr int Down = 0xD0;
}  // namespace key

// Fills 256 entries (index = scan code) with 1 for a key that is down. False when no snapshot
// can be taken.
bool GetKeyboardState(unsigned char keys[256]);

struct PadState {
    // Bits 0..3: down, left, right, up from the sign of the stick; bits 4..27: buttons 0..23.
    std::uint32_t bits = 0;
    // Stick axes -1000..1000 (right and down positive), 35 % dead zone already applied.
    int stickX = 0;
    int stickY = 0;
    // Hat switch in hundredths of a degree clockwise from up (0 up, 9000 right), -1 centred or
    // absent.
    int hat = -1;
};

// The bits of PadState::bits the game answers to: the directions, then button n at bit 4 + n
// (A is button 2, B 3, the shoulders 4 and 5, Back 6, Start 7, the left stick's press 8).
namespace pad {
constexpr int Down = 0;
constexpr int Left = 1;
constexpr int Right = 2;
constexpr int Up = 3;
constexpr int A = 6;
constexpr int B = 7;
constexpr int LeftShoulder = 8;
constexpr int RightShoulder = 9;
constexpr int Back = 10;
constexpr int Start = 11;
constexpr int LeftStick = 12;
}  // namespace pad

// Number of joypads connected now.
int GetPadCount();
// The first connected pad; false when there is none.
bool GetPadState(PadState* state);

}  // namespace kit
