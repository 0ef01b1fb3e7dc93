/*
 * Turns settings.ini into a Settings value and back, and steps the values shown on the overlay,
 * all driven by one constexpr table. ReadSettings passes the file's lines to TakeLine, which finds
 * the entry by key and lets it parse the value; FormatSettings walks the same table to write them
 * out. Entries hold member pointers, so they work on whichever Settings object they are given. A
 * file that could not be read marks its Settings as held back, and WriteSettings then refuses to
 * replace it.
 */
#include "records/Settings.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <variant>

#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/Sound.h"
#include "records/AtomicFile.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "seas/Address.h"

Settings g_settings;

namespace {

// Strips spaces and tabs at both ends; a text of nothing else gives "".
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

using TextField = std::string Settings::*;

// The table itself: the one place a setting is listed.
constexpr SettingEntry kTable[] = {
    {.key = "music_volume",
     .field = &Settings::musicVolume,
     .min = 0,
     .max = 100,
     .label = "Music volume",
     .unit = " %",
     .step = 10},
    {.key = "effects_volume",
     .field = &Settings::effectsVolume,
     .min = 0,
     .max = 100,
     .label = "Effects volume",
     .unit = " %",
     .step = 10},
    {.key = "pause_on_focus_loss",
     .field = &Settings::pauseOnFocusLoss,
     .label = "Pause when the window loses focus",
     .wraps = true},
    {.key = "fullscreen",
     .field = &Settings::fullscreen,
     .label = "Fullscreen",
     .wraps = true,
     .windowHas = kit::IsFullscreen,
     .windowSets = kit::SetFullscreen},
    {.key = "keep_proportions",
     .field = &Settings::keepProportions,
     .label = "Keep proportions in a window",
     .wraps = true},
    {.key = "strong_hud", .field = &Settings::strongHud, .label = "Stronger HUD", .wraps = true},
    {.key = "window_width",
     .field = &Settings::windowWidth,
     .min = kMinWindowSide,
     .max = kMaxWindowSide},
    {.key = "window_height",
     .field = &Settings::windowHeight,
     .min = kMinWindowSide,
     .max = kMaxWindowSide},
    {.key = "harbour", .field = &Settings::harbour, .accepts = seas::IsHarbourUrl},
};

// Picks the labelled entries at compile time, six of the nine. The count must be a constant
// because it sizes the array, hence the two passes over the table. The pointers stay valid because
// kTable lives as long as the program.
constexpr auto kOverlayRows = [] {
    constexpr auto kCount = std::count_if(std::begin(kTable), std::end(kTable),
                                          [](const SettingEntry& entry) { return entry.IsRow(); });
    std::array<const SettingEntry*, kCount> rows{};
    std::size_t at = 0;
    for (const SettingEntry& entry : kTable) {
        if (entry.IsRow()) {
            rows[at++] = &entry;
        }
    }
    return rows;
}();

// A number's or a flag's value as a number (a flag is 0 or 1).
int NumberIn(const SettingEntry::Field& field, const Settings& settings) {
    if (const auto* flag = std::get_if<bool Settings::*>(&field)) {
        return settings.**flag ? 1 : 0;
    }
    return settings.*std::get<int Settings::*>(field);
}

// A flag becomes true for 1 alone; Read and Stepped keep a flag's number within 0..1 before it
// gets here.
void SetNumber(const SettingEntry::Field& field, Settings& settings, int value) {
    if (const auto* flag = std::get_if<bool Settings::*>(&field)) {
        settings.** flag = value == 1;
    } else {
        settings.*std::get<int Settings::*>(field) = value;
    }
}

// The next step (counted from the entry's min) in `direction`; past an end, that end or the other.
int Stepped(const SettingEntry& entry, int value, int direction) {
    // Going up rounds down and adds one, going down rounds up and takes one off, so a value
    // between steps moves to its nearest neighbour that way. With min 0 and step 10, 45 goes to 50
    // or 40, and 40 goes to 50 or 30. A flag at 1 moved up gives 2, past max, and wraps to 0.
    const int from = value - entry.min;
    const int steps =
        direction > 0 ? from / entry.step + 1 : (from + entry.step - 1) / entry.step - 1;
    const int next = entry.min + steps * entry.step;
    if (next > entry.max) {
        return entry.wraps ? entry.min : entry.max;
    }
    if (next < entry.min) {
        return entry.wraps ? entry.max : entry.min;
    }
    return next;
}

// The visit copies the one member the entry points at, whatever its type, from a fresh Settings.
void TakeDefault(const SettingEntry& entry, Settings& settings) {
    std::visit([&settings](auto field) { settings.*field = Settings{}.*field; }, entry.field);
}

// Splits at the first '=', so a value may contain more of them. A line with no '=' or an unknown
// key is stored untrimmed, to be written back as it was. When a key comes twice, the later line
// decides.
void TakeLine(Settings& settings, const std::string& line) {
    const auto equals = line.find('=');
    const SettingEntry* entry =
        equals == std::string::npos ? nullptr : FindSetting(Trim(line.substr(0, equals)));
    if (entry == nullptr) {
        settings.otherLines.push_back(line);
        return;
    }
    const std::string value = Trim(line.substr(equals + 1));
    if (!entry->Read(settings, value)) {
        // Read leaves the field alone on failure, so an earlier line's value would remain:
        // music_volume=30 followed by music_volume=x ends at 100, not 30.
        TakeDefault(*entry, settings);
        kit::LogLine("settings.ini: " + std::string(entry->key) + "=" +
                     seas::ShownHarbourUrl(value) + " is not a value it can take; " +
                     entry->FileText(Settings{}) + " is used\n");
    }
}

}  // namespace

std::string SettingEntry::FileText(const Settings& settings) const {
    if (const auto* text = std::get_if<TextField>(&field)) {
        return settings.**text;
    }
    return std::to_string(NumberIn(field, settings));
}

bool SettingEntry::Read(Settings& settings, const std::string& text) const {
    if (const auto* textField = std::get_if<TextField>(&field)) {
        // A text entry must set `accepts`, as it is called here without a null check. Empty and
        // "off" skip it, and both are stored as empty.
        if (!text.empty() && text != "off" && !accepts(text)) {
            return false;
        }
        settings.** textField = text == "off" ? "" : text;
        return true;
    }
    int value = 0;
    // The whole text must be the number, so "80%" is refused, as is 101 for a volume.
    if (!records::ReadStrictInt(text, min, max, &value)) {
        return false;
    }
    SetNumber(field, settings, value);
    return true;
}

std::string SettingEntry::RowText(const Settings& settings) const {
    const std::string head = std::string(label) + ":  ";
    if (std::holds_alternative<bool Settings::*>(field)) {
        const bool on = windowHas != nullptr ? windowHas() : NumberIn(field, settings) == 1;
        return head + (on ? "on" : "off");
    }
    return head + FileText(settings) + unit;
}

void SettingEntry::Change(Settings& settings, int direction) const {
    if (std::holds_alternative<TextField>(field)) {
        return;
    }
    // Steps from the window's real state where there is one, as the stored field may lag behind
    // it.
    const int now = windowHas != nullptr ? int{windowHas()} : NumberIn(field, settings);
    int next = Stepped(*this, now, direction);
    if (windowSets != nullptr) {
        windowSets(next == 1);
        // Asked again after the change, so that the field records what the window did even if the
        // request had no effect.
        next = int{windowHas()};
    }
    SetNumber(field, settings, next);
}

std::span<const SettingEntry> SettingsTable() {
    return kTable;
}

std::span<const SettingEntry* const> SettingsRows() {
    return kOverlayRows;
}

// The match is exact, case included. The result points into kTable and not at `key`, so a caller
// may pass a temporary.
const SettingEntry* FindSetting(std::string_view key) {
    for (const SettingEntry& entry : kTable) {
        if (key == entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

// Replacing the whole struct also empties otherLines and clears heldBack.
void ResetSettings() {
    g_settings = Settings{};
    kit::SetEffectsVolume(g_settings.effectsVolume);
    kit::SetKeepProportions(g_settings.keepProportions);
}

Settings ReadSettings(const std::string& path) {
    Settings settings;
    const records::ReadReport report = records::ForEachTextLine(
        path, [&settings](const std::string& line) { TakeLine(settings, line); }, {},
        {kMaxSettingsBytes, 0});
    if (report.outcome == records::ReadOutcome::Unreadable) {
        // Lines may already have been taken before the read failed, so the partial result is
        // thrown away. A missing file does not come here: it gives plain defaults that can be
        // saved.
        settings = Settings{};
        settings.heldBack = true;
        kit::LogLine("settings.ini: " + path + " cannot be read (" + report.reason +
                     "); the defaults are used and the file is left as it is");
    }
    return settings;
}

std::string FormatSettings(const Settings& settings) {
    std::string text;
    for (const SettingEntry& entry : kTable) {
        const std::string value = entry.FileText(settings);
        // An empty text is left out, while numbers and flags are written even at their defaults.
        if (!value.empty() || !std::holds_alternative<TextField>(entry.field)) {
            text += std::string(entry.key) + "=" + value + "\n";
        }
    }
    // Unknown lines follow the known keys, in the order they were read, wherever they stood in the
    // file.
    for (const std::string& line : settings.otherLines) {
        text += line + "\n";
    }
    return text;
}

bool WriteSettings(const std::string& path, const Settings& settings) {
    // Checked before anything is written, since these are defaults standing in for the player's
    // own values and would overwrite them.
    if (settings.heldBack) {
        kit::LogLine("settings.ini: " + path + " left as it is: it could not be read");
        return false;
    }
    return records::WriteFileAtomically(path, FormatSettings(settings));
}
