/*
 * Checks that LoadFonts finds a font file in res/font and fills g_fonts with four handles under
 * the ids 0 to 3. The fixture empties that global map for each test and puts the old handles back
 * afterwards. The tests copy the repository's own font into a scratch res/ under various names,
 * beside files that are no fonts, and then look at the result, the map and the log.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "TestSupport.h"
#include "assets/Fonts.h"
#include "kit/Text.h"

namespace fs = std::filesystem;

namespace {

// The game's own font, taken from the repository's resources.
fs::path GameFontFile() {
    // Directory order is unspecified, so with several fonts in the folder any of them may be
    // returned. With none the path is empty, which the caller has to check.
    for (const auto& entry : fs::directory_iterator(test::SourceDir() / "res/font")) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".otf" || ext == ".ttf") {
            return entry.path();
        }
    }
    return {};
}

class LoadFontsTest : public ::testing::Test {
protected:
    // Moves the handles out and leaves the map empty, so what a test finds in it was put there by
    // its own LoadFonts call.
    void SetUp() override { saved = std::exchange(g_fonts, {}); }
    void TearDown() override { g_fonts = saved; }

    test::ScopedGameFolders folders;
    std::map<int, int> saved;
};

TEST_F(LoadFontsTest, TakesTheFirstFontFileOfTheFolder) {
    const fs::path font = GameFontFile();
    ASSERT_FALSE(font.empty());
    const struct {
        const char* name;
        std::vector<const char*> good;
        std::vector<const char*> broken;
        bool loads;
    } cases[] = {
        {"no folder", {}, {}, false},
        {"only other files", {"font.png"}, {"readme.txt"}, false},
        {"broken font", {}, {"game.ttf"}, false},
        {"good font beside other files", {"game.otf"}, {"a.txt"}, true},
        {"capital extension", {"GAME.TTF"}, {}, true},
        {"broken font listed first", {"b.otf"}, {"a.ttf"}, false},
    };
    // In the last case a.ttf comes before b.otf by name and is broken. The load fails there even
    // though a good font follows, so the first font file decides.
    for (const auto& c : cases) {
        fs::remove_all(ResFolder());
        // The font folder is made for cases that name a file, so that "no folder" meets a missing
        // folder and not an empty one.
        if (!c.good.empty() || !c.broken.empty()) {
            fs::create_directories(ResPath("font"));
        }
        for (const char* name : c.good) {
            fs::copy_file(font, fs::path(ResPath("font")) / name);
        }
        for (const char* name : c.broken) {
            std::ofstream(fs::path(ResPath("font")) / name) << "not a font";
        }
        // Handles from the case before would otherwise be counted in the size check below.
        g_fonts.clear();
        setenv("ROWCRAFT_LOG", "1", 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFonts(), c.loads) << c.name;
        const std::string log = testing::internal::GetCapturedStderr();
        unsetenv("ROWCRAFT_LOG");
        // It is all or nothing: a failed load must not leave some of the four sizes behind.
        EXPECT_EQ(g_fonts.size(), c.loads ? 4u : 0u) << c.name;
        EXPECT_EQ(log.find("フォント読み込み失敗") != std::string::npos, !c.loads) << c.name;
    }
}

// Ids 0..3 are 18, 32, 50 and 10 px, so their widths rank 3 < 0 < 1 < 2.
TEST_F(LoadFontsTest, CreatesTheFourSizesUnderTheirIds) {
    fs::create_directories(ResPath("font"));
    fs::copy_file(GameFontFile(), ResPath("font/game.otf"));
    ASSERT_TRUE(LoadFonts());
    std::map<int, int> widths;
    for (int id = 0; id < 4; ++id) {
        ASSERT_GT(g_fonts.at(id), 0) << id;
        // The same text is measured in each size, so a difference in width can come only from the
        // font's size.
        widths[id] = kit::GetTextWidth(g_fonts.at(id), "AA");
    }
    EXPECT_LT(widths[3], widths[0]);
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
}

}  // namespace
