#include "records/Settings.h"

#include <functional>

#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/Sound.h"
#include "records/AtomicFile.h"
#include "records/HarbourHttp.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"

Settings g_settings;

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseFlag(const std::string& text, bool* flag) {
    int value = 0;
    if (!records::ReadStrictInt(text, 0, 1, &value)) {
        return false;
    }
    *flag = value == 1;
    return true;
}

// Every key the game knows: how its value is read, and how it is written.
struct Key {
    const char* name;
    std::function<bool(Settings&, const std::string&)> read;
    std::function<std::string(const Settings&)> write;
    bool writtenWhenEmpty = true;
};

Key IntKey(const char* name, int Settings::*field, int min, int max) {
    return {name,
            [field, min, max](Settings& s, const std::string& v) {
                return records::ReadStrictInt(v, min, max, &(s.*field));
            },
            [field](const Settings& s) { return std::to_string(s.*field); }};
}

Key FlagKey(const char* name, bool Settings::*field) {
    return {name, [field](Settings& s, const std::string& v) { return ParseFlag(v, &(s.*field)); },
            [field](const Settings& s) { return std::string(s.*field ? "1" : "0"); }};
}

Key HarbourKey() {
    return {"harbour",
            [](Settings& s, const std::string& v) {
                if (!v.empty() && v != "off" && !records::IsHarbourUrl(v)) {
                    return false;
                }
                s.harbour = v == "off" ? "" : v;
                return true;
            },
            [](const Settings& s) { return s.harbour; }, false};
}

const std::vector<Key>& Keys() {
    static const std::vector<Key> keys = {
        IntKey("music_volume", &Settings::musicVolume, 0, 100),
        IntKey("effects_volume", &Settings::effectsVolume, 0, 100),
        FlagKey("pause_on_focus_loss", &Settings::pauseOnFocusLoss),
        FlagKey("fullscreen", &Settings::fullscreen),
        FlagKey("keep_proportions", &Settings::keepProportions),
        FlagKey("strong_hud", &Settings::strongHud),
        IntKey("window_width", &Settings::windowWidth, kMinWindowSide, kMaxWindowSide),
        IntKey("window_height", &Settings::windowHeight, kMinWindowSide, kMaxWindowSide),
        HarbourKey(),
    };
    return keys;
}

const Key* FindKey(const std::string& name) {
    for (const Key& key : Keys()) {
        if (name == key.name) {
            return &key;
        }
    }
    return nullptr;
}

void TakeLine(Settings& settings, const std::string& line) {
    const auto equals = line.find('=');
    const Key* key = equals == std::string::npos ? nullptr : FindKey(Trim(line.substr(0, equals)));
    if (key == nullptr) {
        settings.otherLines.push_back(line);
        return;
    }
    const std::string value = Trim(line.substr(equals + 1));
    if (!key->read(settings, value)) {
        const Settings defaults;
        key->read(settings, key->write(defaults));
        kit::LogLine("settings.ini: " + std::string(key->name) + "=" +
                     records::ShownHarbourUrl(value) + " is not a value it can take; " +
                     key->write(defaults) + " is used\n");
    }
}

}  // namespace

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
        settings = Settings{};
        settings.heldBack = true;
        kit::LogLine("settings.ini: " + path + " cannot be read (" + report.reason +
                     "); the defaults are used and the file is left as it is");
    }
    return settings;
}

std::string FormatSettings(const Settings& settings) {
    std::string text;
    for (const Key& key : Keys()) {
        const std::string value = key.write(settings);
        if (!value.empty() || key.writtenWhenEmpty) {
            text += std::string(key.name) + "=" + value + "\n";
        }
    }
    for (const std::string& line : settings.otherLines) {
        text += line + "\n";
    }
    return text;
}

bool WriteSettings(const std::string& path, const Settings& settings) {
    if (settings.heldBack) {
        kit::LogLine("settings.ini: " + path + " left as it is: it could not be read");
        return false;
    }
    return records::WriteFileAtomically(path, FormatSettings(settings));
}
