// The player's settings, kept in save/settings.ini as key=value lines. A missing file means the
// game as it always was; a key the game does not know is kept as found and written back; a bad
// value falls back to its default with a line in the log, never more.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The window sizes the file takes.
// The game writes a few hundred bytes; a larger file is no settings file of ours, and reading it
// would only hold up the first frame.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;
constexpr int kMinWindowSide = 200;
constexpr int kMaxWindowSide = 16384;

struct Settings {
    int musicVolume = 100;    // %, 0..100
    int effectsVolume = 100;  // %, 0..100
    bool pauseOnFocusLoss = false;
    bool fullscreen = false;
    bool keepProportions = false;  // windowed: letterboxed instead of stretched
    bool strongHud = false;        // a dark band behind the HUD's numbers and gauges
    int windowWidth = 800;
    int windowHeight = 600;
    // Lines of keys the game does not know, kept in their order.
    std::vector<std::string> otherLines;
    // The harbour of the shared seas: an http:// or https:// address, or empty (off). Written
    // only when set, so that a player who never turns it on keeps the file as it was. Last, so
    // that the fields above keep their places in a braced list.
    std::string harbour;
    // Read from a file that is there but could not be read (or is larger than any settings file
    // the game writes): the player's own, so this run leaves it as it is.
    bool heldBack = false;

    bool operator==(const Settings&) const = default;
};

extern Settings g_settings;
// The defaults, and the kit's effects level and picture fit with them.
void ResetSettings();

// The settings in `path`; defaults for a missing or unreadable file, one over kMaxSettingsBytes
// (held back, with a log line) and for every bad value.
Settings ReadSettings(const std::string& path);
std::string FormatSettings(const Settings& settings);
// Replaces `path` atomically; false (and a log line) when it could not be written, or when
// `settings` were held back.
bool WriteSettings(const std::string& path, const Settings& settings);
