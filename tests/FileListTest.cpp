/*
 * Checks the listing of asset files by folder and pattern, and the key cut from a path. Scan fills
 * a CFileList with the matching paths, going down into sub-folders whose own names match, and Next
 * hands them out one by one until atEnd is set. Most tests build a small tree under a scratch
 * res/, scan it and compare the count and the drained paths. Links, long paths and deep nesting
 * are there to show that the walk ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameFolders.h"
#include "TestSupport.h"
#include "base/FileList.h"
#include "base/Folders.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first, because opening a stream does not create them.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// atEnd has to be read after Next and before the path is used: it is still false when the last
// path is handed out and turns true on the call after that, whose empty string must not be
// collected.
std::vector<std::string> DrainAll(CFileList& list) {
    std::vector<std::string> out;
    for (std::string path = list.Next(); !list.atEnd; path = list.Next()) {
        out.push_back(path);
    }
    return out;
}

TEST(FileKeyTest, CutsFolderAndEverythingFromTheFirstDot) {
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"./res/gui/gauge.png", "gauge"},
        {"./res/gui/gauge.old.png", "gauge"},
        {"./res/gui/.png", ""},
        {"./res/gui/extra.png/soul01.png", "soul01"},
        {"./res/gui/Rock.png", "Rock"},
        {"plain", "plain"},
        {"a\\b.png", "a\\b"},  // only '/' separates folders
    };
    // The folder part goes first and the name is then cut at its first dot. Dots in folder names
    // therefore do no harm: "./res/gui/extra.png/soul01.png" gives "soul01", while "gauge.old.png"
    // gives "gauge" and ".png" gives an empty key.
    for (const auto& c : cases) {
        EXPECT_EQ(FileKey(c.path), c.key) << c.path;
    }
}

class FileListTest : public ::testing::Test {
protected:
    test::ScopedGameFolders folders;
};

TEST_F(FileListTest, ListsMatchingFilesAndEntersOnlyMatchingSubFolders) {
    Touch(ResPath("gui/a.png"));
    Touch(ResPath("gui/b.PNG"));
    Touch(ResPath("gui/notes.txt"));
    Touch(ResPath("gui/old/c.png"));
    Touch(ResPath("gui/extra.png/d.png"));
    Touch(ResPath("gui/extra.png/e.txt"));

    CFileList list;
    // The three are a.png, b.PNG, as case is ignored, and d.png inside extra.png. The folder old
    // does not match the pattern, so c.png in it is not reached, and extra.png is entered without
    // being counted itself.
    EXPECT_EQ(list.Scan(ResPath("gui"), "*.png"), 3);
    EXPECT_EQ(DrainAll(list), (std::vector<std::string>{ResPath("gui/a.png"), ResPath("gui/b.PNG"),
                                                        ResPath("gui/extra.png/d.png")}));
}

TEST_F(FileListTest, ScanOfAFileOrAMissingPath) {
    Touch(ResPath("se/hit.wav"));
    const struct {
        std::string path;
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {ResPath("se/hit.wav"), "*.wav", {ResPath("se/hit.wav")}},
        {ResPath("se/hit.wav"), "*.png", {ResPath("se/hit.wav")}},  // a file is taken as it is
        {ResPath("none"), "*.png", {}},
        {ResPath("se"), "*.png", {}},
    };
    for (const auto& c : cases) {
        CFileList list;
        const int count = list.Scan(c.path, c.pattern);
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.path;
        // Checked before any call to Next: a scan that finds nothing sets atEnd at once, so a
        // caller can tell an empty list without drawing from it.
        EXPECT_EQ(list.atEnd, c.expected.empty()) << c.path;
        EXPECT_EQ(list.remaining, count) << c.path;
        EXPECT_EQ(DrainAll(list), c.expected) << c.path;
    }
}

// A folder is listed while its path, '/', the pattern and a terminating zero fit in 260 bytes.
TEST_F(FileListTest, FolderTooLongForTheSearchTextListsNothing) {
    const std::string pattern = "*.png";
    // Of the 260 bytes, one goes to '/' and one to the zero, leaving 258. With the five of "*.png"
    // the longest folder is 253 bytes, and 254 must list nothing.
    const std::size_t longest = 258 - pattern.size();
    for (const std::size_t length : {longest, longest + 1}) {
        // Nested folders, as one name may not exceed 255 bytes.
        std::string folder = folders.path().string() + "/" + std::string(120, 'a') + "/";
        // Pads the inner folder's name to reach the exact length. The sizes are unsigned, so the
        // scratch path may be at most 131 bytes: with the 122 added above it makes 253.
        folder += std::string(length - folder.size(), 'b');
        ASSERT_EQ(folder.size(), length);
        Touch(fs::path(folder) / "tile.png");

        CFileList list;
        EXPECT_EQ(list.Scan(folder, pattern), length == longest ? 1 : 0) << length;
        fs::remove_all(fs::path(folder).parent_path());
    }
}

TEST_F(FileListTest, LinkedFolderLoopEndsAtTheLengthLimit) {
    Touch(ResPath("gui/a.png"));
    fs::create_directory_symlink(".", ResPath("gui/loop.png"));  // the folder holds itself

    CFileList list;
    const int count = list.Scan(ResPath("gui"), "*.png");
    // How often a.png is listed through the link is left open. What matters is that Scan returns
    // and that no path outgrows the limit.
    EXPECT_GE(count, 1);
    for (const std::string& path : list.paths) {
        EXPECT_LE(path.size(), 260u);
    }
}

// Three links back to the folder itself would make the walk branch three ways at each level
// until the path length runs out: 3^5 copies of every file with these names.
TEST_F(FileListTest, EveryFolderIsEnteredOnceHoweverManyLinksLeadToIt) {
    Touch(ResPath("gui/a.png"));
    Touch(ResPath("gui/sub.png/b.png"));
    for (const char* link : {"loop-one-with-a-long-name-to-eat-the-path.png",
                             "loop-two-with-a-long-name-to-eat-the-path.png",
                             "loop-six-with-a-long-name-to-eat-the-path.png"}) {
        // The link names end in .png so that they match the pattern; otherwise the walk would skip
        // them and the test would prove nothing.
        fs::create_directory_symlink(".", fs::path(ResPath("gui")) / link);
    }
    // This link leads from the sub-folder back up to gui, so a folder already being walked is met
    // again from below as well.
    fs::create_directory_symlink("..", ResPath("gui/sub.png/up.png"));

    CFileList list;
    EXPECT_EQ(list.Scan(ResPath("gui"), "*.png"), 2);
    EXPECT_EQ(DrainAll(list),
              (std::vector<std::string>{ResPath("gui/a.png"), ResPath("gui/sub.png/b.png")}));
}

TEST_F(FileListTest, DeepFoldersEndAtTheDepthLimit) {
    std::string folder = ResPath("gui");
    // Level n holds one file, n.png, so the count tells how many levels were read. Twelve levels
    // add just 72 characters to the folder's path, which keeps the depth limit apart from the
    // length limit.
    for (int depth = 1; depth <= 12; ++depth) {
        folder += "/d.png";
        Touch(fs::path(folder) / (std::to_string(depth) + ".png"));
    }

    CFileList list;
    const int count = list.Scan(ResPath("gui"), "*.png");
    EXPECT_GE(count, 2) << "the first levels are listed";
    EXPECT_LT(count, 12) << "the deepest levels are not";
}

TEST_F(FileListTest, NextRunsDryAndARescanStartsAgain) {
    Touch(ResPath("bg/cloud01.png"));
    Touch(ResPath("bg/surface01.png"));

    CFileList list;
    ASSERT_EQ(list.Scan(ResPath("bg"), "*.png"), 2);
    EXPECT_EQ(list.Next(), ResPath("bg/cloud01.png"));
    EXPECT_FALSE(list.atEnd);
    EXPECT_EQ(list.remaining, 1);
    EXPECT_EQ(list.Next(), ResPath("bg/surface01.png"));
    EXPECT_FALSE(list.atEnd);
    // Asking again after the end is allowed and changes nothing: still an empty string, atEnd set
    // and remaining at 0.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.Next(), "");
        EXPECT_TRUE(list.atEnd);
        EXPECT_EQ(list.remaining, 0);
    }

    // A new scan replaces the old paths and hands them out from the first again.
    ASSERT_EQ(list.Scan(ResPath("bg/surface01.png"), "*.png"), 1);
    EXPECT_EQ(list.paths.size(), 1u);
    EXPECT_EQ(list.Next(), ResPath("bg/surface01.png"));
    EXPECT_EQ(list.Next(), "");
    EXPECT_TRUE(list.atEnd);
}

}  // namespace
