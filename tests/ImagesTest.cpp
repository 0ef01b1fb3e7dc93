/*
 * Writes small PNGs of distinct sizes into test folders, runs the game's load and derive
 * functions, and reads the results back from two global maps of name to image handle. Because
 * handles are opaque, a picture's size is what tells which file an entry came from. Loading must
 * come before deriving, since the gauge pieces are cut from the sheet that loading put into the
 * map. A handle of 0 marks a name that was looked up and not found, -1 a piece that could not be
 * cut.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "TestSupport.h"
#include "assets/Images.h"
#include "kit/Image.h"
#include "kit/Kit.h"

namespace fs = std::filesystem;

namespace {

// A failed ASSERT_TRUE leaves only this helper; the calling test is marked as failed but runs on.
void WriteImage(const fs::path& path, int w, int h) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0xFF336699u);
    ASSERT_TRUE(kit::WritePng(path.string(), pixels.data(), w, h));
}

// The -1 x -1 default means "no size", so an empty Size in an expected list matches a handle that
// has no image.
struct Size {
    int w = -1;
    int h = -1;
    bool operator==(const Size&) const = default;
};

Size SizeOf(int image) {
    Size size;
    if (kit::GetImageSize(image, &size.w, &size.h) == -1) {
        return {};
    }
    return size;
}

// The image maps are the game's globals: each test starts them empty and puts them back.
class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Exchanging empties the map and keeps the old handles in one step.
        savedImages = std::exchange(g_images, {});
        savedBackgrounds = std::exchange(g_backgrounds, {});
    }
    void TearDown() override {
        g_images = savedImages;
        g_backgrounds = savedBackgrounds;
    }

    test::ScopedGameFolders folders;
    std::map<std::string, int> savedImages;
    std::map<std::string, int> savedBackgrounds;
};

TEST_F(ImagesTest, LoadsEachFolderIntoItsOwnMapByKey) {
    WriteImage(ResPath("gui/rock.png"), 4, 4);
    WriteImage(ResPath("gui/Rock.png"), 5, 5);
    WriteImage(ResPath("gui/gauge.old.png"), 6, 6);
    WriteImage(ResPath("gui/gauge.png"), 7, 7);  // listed after gauge.old.png, so it wins
    WriteImage(ResPath("gui/old/soul01.png"), 8, 8);
    WriteImage(ResPath("gui/extra.png/sizumi.png"), 9, 9);
    // A file that cannot be decoded gets no entry, yet LoadImages still returns true.
    std::ofstream(ResPath("gui/broken.png")) << "not a picture";
    WriteImage(ResPath("bg/rock.png"), 10, 10);

    EXPECT_TRUE(LoadImages());
    EXPECT_TRUE(LoadBackgrounds());

    std::map<std::string, Size> images;
    for (const auto& [key, handle] : g_images) {
        images[key] = SizeOf(handle);
    }
    EXPECT_EQ(images,
              (std::map<std::string, Size>{
                  {"Rock", {5, 5}}, {"gauge", {7, 7}}, {"rock", {4, 4}}, {"sizumi", {9, 9}}}));
    ASSERT_EQ(g_backgrounds.size(), 1u);
    EXPECT_EQ(SizeOf(g_backgrounds["rock"]), (Size{10, 10}));
}

TEST_F(ImagesTest, MissingFoldersLoadNothingAndStillSucceed) {
    EXPECT_TRUE(LoadImages());
    EXPECT_TRUE(LoadBackgrounds());
    EXPECT_TRUE(g_images.empty());
    EXPECT_TRUE(g_backgrounds.empty());
}

TEST_F(ImagesTest, AbsentNameIsEnteredOnceWithZero) {
    EXPECT_EQ(GetImage("nothing"), 0);
    EXPECT_EQ(GetImage("nothing"), 0);
    EXPECT_EQ(g_images.size(), 1u);
    EXPECT_TRUE(g_backgrounds.empty());
    EXPECT_EQ(GetBackground("nothing"), 0);
    EXPECT_EQ(g_backgrounds.size(), 1u);
}

const char* const kPieces[] = {"gauge_out_end", "gauge_out_mid", "gauge_out_rot", "gauge_val_end",
                               "gauge_val_mid"};

TEST_F(ImagesTest, GaugePiecesAreCutFromTheSheetAndReplaceFilesOfTheSameName) {
    WriteImage(ResPath("gui/gauge.png"), 96, 64);
    WriteImage(ResPath("gui/gauge_out_mid.png"), 3, 3);
    LoadImages();
    // Taken before DeriveImages, so the later check can show that the 3 x 3 file's handle was
    // replaced.
    const int fileHandle = g_images.at("gauge_out_mid");

    DeriveImages();
    for (const char* piece : kPieces) {
        EXPECT_EQ(SizeOf(g_images.at(piece)), (Size{32, 32})) << piece;
    }
    EXPECT_NE(g_images.at("gauge_out_mid"), fileHandle);
}

// A 40 x 40 sheet shows where each piece is cut: pieces running past the edge are clipped,
// one whose corner lies outside fails.
TEST_F(ImagesTest, PiecesOfASmallSheetAreClippedOrFail) {
    WriteImage(ResPath("gui/gauge.png"), 40, 40);
    LoadImages();
    DeriveImages();
    // In the order of kPieces. A piece 32 wide cut at offset 32 has 40 - 32 = 8 pixels left.
    const Size expected[] = {{32, 32}, {8, 32}, {}, {32, 8}, {8, 8}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SizeOf(g_images.at(kPieces[i])), expected[i]) << kPieces[i];
    }
    // SizeOf gives the same empty Size for different bad handles, so the exact failure value is
    // checked here.
    EXPECT_EQ(g_images.at("gauge_out_rot"), -1);
}

TEST_F(ImagesTest, WithoutAGaugeSheetEveryPieceIsAFailure) {
    WriteImage(ResPath("gui/gauge_val_end.png"), 32, 32);
    LoadImages();
    DeriveImages();
    EXPECT_EQ(g_images.at("gauge"), 0);
    for (const char* piece : kPieces) {
        EXPECT_EQ(g_images.at(piece), -1) << piece;
    }
    // Five pieces plus "gauge" itself, which was entered with 0 when it was looked up.
    EXPECT_EQ(g_images.size(), 6u);
}

}  // namespace
