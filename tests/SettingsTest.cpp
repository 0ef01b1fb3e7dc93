// save/settings.ini: what is read from it, and how it is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport.h"
#include "kit/Kit.h"
#include "records/AtomicFile.h"
#include "records/Settings.h"

namespace fs = std::filesystem;

namespace {

Settings With(void (*change)(Settings&)) {
    Settings settings;
    change(settings);
    return settings;
}

// Every way a file can come: what the game makes of it.
TEST(SettingsTest, ReadsWhatTheFileHoldsAndDefaultsWhatItCannot) {
    const struct {
        const char* what;
        const char* text;  // nullptr: no file
        Settings expected;
    } cases[] = {
        {"no file", nullptr, Settings{}},
        {"empty file", "", Settings{}},
        {"every key",
         "music_volume=30\neffects_volume=0\npause_on_focus_loss=1\nfullscreen=1\n"
         "keep_proportions=1\nstrong_hud=1\nwindow_width=1024\nwindow_height=768\n",
         Settings{30, 0, true, true, true, true, 1024, 768, {}, {}}},
        {"spaces around key and value", " music_volume = 40 \n",
         With([](Settings& s) { s.musicVolume = 40; })},
        {"unknown keys and odd lines kept in order", "colour=blue\nstrong_hud=1\n# mine\n",
         With([](Settings& s) {
             s.strongHud = true;
             s.otherLines = {"colour=blue", "# mine"};
         })},
        {"bad values fall back each on its own",
         "music_volume=101\neffects_volume=-5\nfullscreen=yes\nstrong_hud=1\n"
         "window_width=12\nwindow_height=abc\nkeep_proportions=\n",
         With([](Settings& s) { s.strongHud = true; })},
        {"a bad value after a good one is the default, not the good one",
         "music_volume=20\nmusic_volume=loud\n", Settings{}},
        {"byte-order mark and CR LF", "\xEF\xBB\xBFmusic_volume=70\r\nfullscreen=1\r\n",
         With([](Settings& s) {
             s.musicVolume = 70;
             s.fullscreen = true;
         })},
        {"lone CR line ends", "effects_volume=50\rpause_on_focus_loss=1\r", With([](Settings& s) {
             s.effectsVolume = 50;
             s.pauseOnFocusLoss = true;
         })},
    };
    for (const auto& c : cases) {
        const test::ScratchFolder dir;
        const std::string file = (dir.path() / "settings.ini").string();
        if (c.text != nullptr) {
            test::WriteWhole(file, c.text);
        }
        EXPECT_EQ(ReadSettings(file), c.expected) << c.what;
    }
}

// What is written reads back the same, unknown lines included.
TEST(SettingsTest, WrittenSettingsReadBackTheSame) {
    const test::ScratchFolder dir;
    const std::string file = (dir.path() / "settings.ini").string();
    Settings settings{60, 90, true, false, true, false, 1280, 720, {"colour=blue", "x"}, {}};
    ASSERT_TRUE(WriteSettings(file, settings));
    EXPECT_EQ(ReadSettings(file), settings);
    EXPECT_EQ(test::ReadWhole(file).rfind("music_volume=60\n", 0), 0u);
}

// A write that fails leaves the old file as it was and nothing beside it.
TEST(SettingsTest, AFailedWriteLeavesTheOldFile) {
    const test::ScratchFolder dir;
    const fs::path save = dir.path() / "save";
    const std::string file = (save / "settings.ini").string();
    fs::create_directory(save);
    test::WriteWhole(file, "music_volume=10\n");
    records::FileOps ops = records::SystemFileOps();
    ops.rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    {
        records::ScopedFileOps failing(ops);
        EXPECT_FALSE(WriteSettings(file, Settings{}));
    }
    EXPECT_EQ(test::ReadWhole(file), "music_volume=10\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(save)) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// A file far larger than any the game writes is not read at all (it would hold up the first
// frame) and not written over: the player may want what is in it.
TEST(SettingsTest, AFileOverTheCapIsIgnoredAndLeftAsItIs) {
    const test::ScratchFolder dir;
    const std::string file = (dir.path() / "settings.ini").string();
    test::WriteWhole(file, "music_volume=30\n");
    fs::resize_file(file, kMaxSettingsBytes + 1);  // sparse: no disk taken
    const Settings read = ReadSettings(file);
    EXPECT_TRUE(read.heldBack);
    Settings defaults = read;
    defaults.heldBack = false;
    EXPECT_EQ(defaults, Settings{});
    EXPECT_FALSE(WriteSettings(file, read));
    EXPECT_EQ(fs::file_size(file), kMaxSettingsBytes + 1);
}

// What the file can hold of a setting: a number at each end of its range and its default, a text
// (the harbour) set and off.
std::vector<std::string> ValuesToTry(const SettingEntry& entry) {
    if (std::holds_alternative<std::string Settings::*>(entry.field)) {
        return {"http://127.0.0.1:7457", ""};
    }
    return {std::to_string(entry.min), std::to_string(entry.max), entry.FileText(Settings{})};
}

// Every setting the game knows goes into settings.ini and comes back the same, at the ends of its
// range and at its default; a number a step outside the range is a bad value, and the default.
TEST(SettingsTest, EachSettingRoundTripsThroughTheFile) {
    const test::ScratchFolder dir;
    const std::string file = (dir.path() / "settings.ini").string();
    for (const SettingEntry& entry : SettingsTable()) {
        SCOPED_TRACE(entry.key);
        for (const std::string& value : ValuesToTry(entry)) {
            const std::string line = std::string(entry.key) + "=" + value + "\n";
            test::WriteWhole(file, line);
            const Settings read = ReadSettings(file);
            EXPECT_EQ(entry.FileText(read), value);
            const std::string written = FormatSettings(read);
            const bool lineWritten = ("\n" + written).find("\n" + line) != std::string::npos;
            EXPECT_EQ(lineWritten, !value.empty()) << written;
            ASSERT_TRUE(WriteSettings(file, read));
            EXPECT_EQ(test::ReadWhole(file), written);
            EXPECT_EQ(FormatSettings(ReadSettings(file)), written);
        }
        if (std::holds_alternative<std::string Settings::*>(entry.field)) {
            continue;
        }
        const int byDefault = std::stoi(entry.FileText(Settings{}));
        EXPECT_LE(entry.min, byDefault);
        EXPECT_LE(byDefault, entry.max);
        for (const int outside : {entry.min - 1, entry.max + 1}) {
            test::WriteWhole(file, std::string(entry.key) + "=" + std::to_string(outside) + "\n");
            EXPECT_EQ(FormatSettings(ReadSettings(file)), FormatSettings(Settings{})) << outside;
        }
    }
}

// Left (-1) and right (+1) on the overlay's rows: a volume goes to the next step of ten and stops
// at its ends; a flag turns over whichever way it is pushed.
TEST(SettingsTest, LeftAndRightOnEachRow) {
    const struct {
        const char* key;
        const char* from;
        int direction;
        const char* to;
        const char* shown;  // the row afterwards
    } cases[] = {
        {"music_volume", "0", -1, "0", "Music volume:  0 %"},
        {"music_volume", "0", +1, "10", "Music volume:  10 %"},
        {"music_volume", "100", +1, "100", "Music volume:  100 %"},
        {"music_volume", "100", -1, "90", "Music volume:  90 %"},
        {"music_volume", "95", +1, "100", "Music volume:  100 %"},
        {"music_volume", "95", -1, "90", "Music volume:  90 %"},
        {"effects_volume", "0", -1, "0", "Effects volume:  0 %"},
        {"effects_volume", "5", -1, "0", "Effects volume:  0 %"},
        {"effects_volume", "100", +1, "100", "Effects volume:  100 %"},
        {"effects_volume", "91", +1, "100", "Effects volume:  100 %"},
        {"pause_on_focus_loss", "0", -1, "1", "Pause when the window loses focus:  on"},
        {"pause_on_focus_loss", "0", +1, "1", "Pause when the window loses focus:  on"},
        {"pause_on_focus_loss", "1", +1, "0", "Pause when the window loses focus:  off"},
        {"pause_on_focus_loss", "1", -1, "0", "Pause when the window loses focus:  off"},
        {"keep_proportions", "0", -1, "1", "Keep proportions in a window:  on"},
        {"keep_proportions", "1", +1, "0", "Keep proportions in a window:  off"},
        {"strong_hud", "0", -1, "1", "Stronger HUD:  on"},
        {"strong_hud", "1", +1, "0", "Stronger HUD:  off"},
    };
    std::set<std::string> rowsWithCases = {"fullscreen"};  // the window's own, below
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.from + " " + std::to_string(c.direction));
        const SettingEntry* entry = FindSetting(c.key);
        ASSERT_NE(entry, nullptr);
        Settings settings;
        ASSERT_TRUE(entry->Read(settings, c.from));
        entry->Change(settings, c.direction);
        Settings expected;
        ASSERT_TRUE(entry->Read(expected, c.to));
        EXPECT_EQ(FormatSettings(settings), FormatSettings(expected));
        EXPECT_EQ(entry->RowText(settings), c.shown);
        rowsWithCases.insert(c.key);
    }
    for (const SettingEntry* row : SettingsRows()) {
        EXPECT_TRUE(rowsWithCases.contains(row->key)) << row->key << ": a row with no ends here";
    }
}

// The fullscreen row shows and turns the window, which F11 and the command line change behind the
// file's back; the setting becomes what the window became.
TEST(SettingsTest, TheFullscreenRowTurnsTheWindowAndTheSettingFollows) {
    const struct {
        const char* what;
        bool window;
        bool kept;  // in the settings
        int direction;
        const char* shown;  // the row before the change
        bool after;         // the window and the setting afterwards
    } cases[] = {
        {"windowed as kept", false, false, +1, "Fullscreen:  off", true},
        {"fullscreen as kept", true, true, -1, "Fullscreen:  on", false},
        {"fullscreen for this run only", true, false, +1, "Fullscreen:  on", false},
        {"windowed for this run only", false, true, -1, "Fullscreen:  off", true},
    };
    const SettingEntry* entry = FindSetting("fullscreen");
    ASSERT_NE(entry, nullptr);
    for (const auto& c : cases) {
        kit::SetFullscreen(c.window);
        Settings settings;
        settings.fullscreen = c.kept;
        EXPECT_EQ(entry->RowText(settings), c.shown) << c.what;
        entry->Change(settings, c.direction);
        EXPECT_EQ(kit::IsFullscreen(), c.after) << c.what;
        EXPECT_EQ(settings.fullscreen, c.after) << c.what;
    }
    kit::SetFullscreen(false);
}

}  // namespace
