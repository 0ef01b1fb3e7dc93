// What the program's host gives: on the desktop a process that loops as it likes, in a browser
// a page whose frames drive the game and which starts sound only after the player's first
// gesture. The game's code is the same for both; these calls say where they differ.
#pragma once
#include <functional>

namespace kit {

// Runs `pass` 60 times a second until it answers false, then `ended` once. On the desktop the
// pass paces itself: this is a plain loop that returns after `ended`. In a browser the display's
// frames call the passes (StepsForFrame), and this never returns: the page lives on, and
// whatever must happen after the last pass belongs in `ended`.
void RunFrames(std::function<bool()> pass, std::function<void()> ended);

// True while the host's frames pace the passes: a pass must then not wait for its slot.
bool HostPacesFrames();
// Whether the pass now running is the last of its display frame (always on the desktop): the
// passes that only catch up need not draw.
bool IsLastPassOfFrame();

// Whether the player has given the gesture that lets a page make sound (always on the desktop).
// The page also sends the window the event "rowcraft-audio-unlocked" at that moment.
bool AudioUnlocked();

// Whether the game may play silent when its music device cannot be opened: a page still plays
// rather than not at all; the desktop says why it cannot start.
bool PlaysWithoutMusicDevice();

// Whether the player can quit the host: a desktop process ends, but a page has nothing to quit
// to (the browser closes its tab), so there Escape must not end the game.
bool PlayerCanQuitHost();

// Whether the host shows the picture fullscreen itself rather than the window: a page puts its
// own stage fullscreen (as its button does, keeping the picture's shape) and hears F11 itself,
// inside the key's own gesture. The kit's IsFullscreen and SetFullscreen then ask the host.
bool HostKeepsFullscreen();
bool HostIsFullscreen();
void SetHostFullscreen(bool fullscreen);

// Whether the game may wait in a loop of its own (a box until it is answered, a sound to its
// end). A page's thread is the browser's, which must have it back to draw and to answer: there a
// box is the page's own panel over the picture, and the passes wait while it is up.
bool HostLetsGameWait();

// A page may be reloaded or closed at any moment once it is hidden, with no quit and no time after
// it: the host then calls `keep` (never inside a pass), which writes what a quit would write, and
// the run goes on if the page comes back. Empty: nothing to keep. The desktop hears a quit instead.
void KeepBeforeHostGoes(std::function<void()> keep);

// A number the page shows its tests (window.rowcraftState[name]); nothing on the desktop.
void ReportState(const char* name, double value);
// Whether anyone reads what ReportState tells (a page's tests); a figure that costs a walk of the
// sea is counted only then.
bool HostReadsState();

}  // namespace kit
