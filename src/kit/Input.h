// Keyboard by DirectInput scan code and the first joypad, as snapshots the game polls.
#pragma once
#include <cstdint>

namespace kit {

namespace key {
constexpr int Escape = 0x01;
constexpr int Z = 0x2C;
constexpr int Up = 0xC8;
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

// Number of joypads connected now.
int GetPadCount();
// The first connected pad; false when there is none.
bool GetPadState(PadState* state);

}  // namespace kit
