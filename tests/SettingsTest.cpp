// save/settings.ini: what is read from it, and how it is written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "TestSupport.h"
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

}  // namespace
