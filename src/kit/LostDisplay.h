// Internal to the kit: the display going away under the game (the X server or the Wayland
// compositor ended, as when a desktop session ends).
#pragma once

struct SDL_Window;

namespace kit::detail {

// Once SDL's video runs: on X11, answers a lost connection with our own ending instead of
// Xlib's exit(1). Does nothing on other drivers, or when called again.
void WatchForLostDisplay();
// On Wayland SDL turns a lost connection into a quit: true when the quit just seen is that.
bool WaylandConnectionLost(SDL_Window* window);
// Runs the routine given to OnLostDisplay, then ends the process with kExitDisplayLost.
[[noreturn]] void EndForLostDisplay(const char* what);

}  // namespace kit::detail
