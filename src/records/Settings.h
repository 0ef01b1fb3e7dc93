// The player's settings, kept in save/settings.ini as key=value lines. A missing file means the
// game as it always was; a key the game does not know is kept as found and written back; a bad
// value falls back to its default with a line in the log, never more.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The game writes a few hundred bytes; a larger file is no settings file of ours, and reading it
// would only hold up the first frame.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;
// The window sizes the file takes.
constexpr int kMinWindowSide = 200;
constexpr int kMaxWindowSide = 16384;

// Each field's initialiser is its setting's default; what else there is to know of a setting is
// its entry in the table below.
struct Settings {
    int musicVolume = 100;  // %
    int effectsVolume = 100;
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

// One setting, declared once: its field, its key in settings.ini, the range the file takes, and
// its row on the settings overlay. The file is written in the table's order and the overlay lists
// the entries with a label in the same order, so a new setting is its field, one entry and its
// effect.
struct SettingEntry {
    using Field = std::variant<int Settings::*, bool Settings::*, std::string Settings::*>;

    const char* key = "";
    Field field;
    // A number's range (a flag's is 0..1), read strictly: a value outside it is a bad value.
    int min = 0;
    int max = 1;
    // The overlay's row: "<label>:  <value><unit>", a flag's value is "on" or "off". An entry with
    // no label is kept in the file only.
    const char* label = nullptr;
    const char* unit = "";
    // Left and right move to the next step their way, counted in `step`s from `min`; past an end
    // a row stays at that end, or comes round to the other when it wraps (a flag turns over).
    int step = 1;
    bool wraps = false;
    // A flag the window holds (fullscreen): F11 and the command line change the window behind the
    // file's back, so the row shows and turns the window, and the field follows what it became.
    bool (*windowHas)() = nullptr;
    void (*windowSets)(bool) = nullptr;
    // A text takes itself when this accepts it, and empty or "off" as off (empty); it is written
    // only when set, so that a player who never sets it keeps the file as it was.
    bool (*accepts)(const std::string&) = nullptr;

    // The value as settings.ini holds it.
    std::string FileText(const Settings& settings) const;
    // Takes a value from settings.ini; false, and the field untouched, for one it cannot take.
    bool Read(Settings& settings, const std::string& text) const;
    constexpr bool IsRow() const { return label != nullptr; }
    std::string RowText(const Settings& settings) const;
    // Left (-1) or right (+1) on the entry's row.
    void Change(Settings& settings, int direction) const;
};

// Every setting, in the order settings.ini is written.
std::span<const SettingEntry> SettingsTable();
// The overlay's rows, top to bottom.
std::span<const SettingEntry* const> SettingsRows();
// The entry of `key`, or nullptr.
const SettingEntry* FindSetting(std::string_view key);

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
