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

}  // namespace kit::detail
