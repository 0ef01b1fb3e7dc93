// What sits around the game without changing it: the pause, the settings overlay and the help
// for a first run. The world only ever learns whether this pass is paused.
#pragma once
#include <optional>
#include <string>

struct PauseState {
    bool paused = false;        // the world stands still
    bool settingsOpen = false;  // the settings overlay is up; the game is paused meanwhile
    bool pausedBeforeSettings = false;
    int settingsRow = 0;
    bool escapeTaken = false;  // Escape closed the overlay in this pass
    // First-run help: shown in a save folder with no souls and no record, until the player has
    // steered and a boat has been lost.
    bool helpShown = false;
    bool steered = false;
    bool boatLost = false;
    // The window's fullscreen as last seen: a change since is the player's (F11), and is kept.
    bool fullscreenSeen = false;
};
extern PauseState g_pause;

// As at program start: playing, no overlay, no help; sound effects running.
void ResetPause();
// After the saves are loaded: the help shows when there is neither a soul nor a record.
void DecideFirstRunHelp();
// Reads settings.ini and applies it: volumes, letterboxing, the window's size, fullscreen (or
// `fullscreenThisRun` when given: the command line's word is for this run, not kept).
void LoadAndApplySettings(std::optional<bool> fullscreenThisRun = std::nullopt);
// At the end of a run: the window's size, for the next start.
void RememberWindow();

// Once per pass after the input is read: pause toggles and the settings overlay. Returns whether
// the player wants this pass paused.
bool ReadShellControls();
// Sets this pass's pause: effects hold, the music dims, and the schedule starts afresh on resume.
void SetPaused(bool paused);
// Whether Escape quits in this pass (it closes the settings overlay instead; a page is never
// quit: kit::PlayerCanQuitHost).
bool EscapeQuits();
// Once per pass that is not paused: notes what the first-run help waits for.
void WatchFirstRun();
// The overlays over the world's picture.
void DrawShell();
// The settings overlay's shared-seas line, cut to `width` pixels in `font`.
const std::string& SharedSeasLine(int font, int width);
