// The input side of the kit's lifetime and event loop: the window code starts and stops input
// with the kit and hands every SDL event it polls to HandleInputEvent (pads come and go by
// hot-plug events).
#pragma once

union SDL_Event;

namespace kit::detail {

void StartInput();
void StopInput();
void HandleInputEvent(const SDL_Event& event);
// Called before each pump of events: keys tapped during the previous pump stop counting.
void BeginInputEvents();

// Tests: drop a pad set with SetTestPad so that the real devices are read again.
void UseDevicePads();

// Pure helper, exposed for tests: an SDL keyboard state array (indexed by SDL scancode) to 256
// entries indexed by DirectInput scan code.
void MapKeyboardState(const unsigned char* sdlState, int sdlCount, unsigned char keys[256]);

}  // namespace kit::detail
