#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "Golden.h"
#include "SceneryState.h"
#include "TestSupport.h"
#include "assets/Images.h"
#include "base/Folders.h"
#include "base/Frame.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "kit/Kit.h"
#include "world/Camera.h"
#include "world/Scenery.h"
#include "world/WorldState.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const kit::Color kSky = 0x3CB4FF;        // 60, 180, 255
const kit::Color kDeepWater = 0x3246DC;  // 50, 70, 220
// Column 0 of the fixture tiles, marking where each tile starts.
const kit::Color kSurfaceMark = 0xFF0000;
const kit::Color kCloudMark = 0xFF00FF;

// Fixture tiles stand in for the game's art: a 128 x 128 surface tile, transparent in its top
// 32 rows, and a 96 x 160 cloud tile. Camera, frame count and backgrounds are put back after.
class SceneryTest : public ::testing::Test {
protected:
    void InstallTiles(bool cloud, bool surface) {
        g_backgrounds.clear();
        fs::remove_all(ResFolder());
        fs::create_directories(ResPath("bg"));
        const fs::path fixtures = test::SourceDir() / "tests/fixtures";
        if (cloud) {
            fs::copy_file(fixtures / "scenery_cloud.png", ResPath("bg/cloud01.png"));
        }
        if (surface) {
            fs::copy_file(fixtures / "scenery_surface.png", ResPath("bg/surface01.png"));
        }
        LoadBackgrounds();
    }

    std::vector<std::uint32_t> DrawAt(double cameraX, double cameraY, int frame) {
        g_world.view.cameraX = cameraX;
        g_world.view.cameraY = cameraY;
        g_frameCount = frame;
        kit::ClearBackBuffer();
        DrawScenery();
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
        return pixels;
    }

    static kit::Color At(const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[y * kWidth + x] & 0xFFFFFF;
    }

    // Screen columns of one line holding exactly `colour`.
    static std::vector<int> ColumnsOf(const std::vector<std::uint32_t>& pixels, int y,
                                      kit::Color colour) {
        std::vector<int> columns;
        for (int x = 0; x < kWidth; ++x) {
            if (At(pixels, x, y) == colour) {
                columns.push_back(x);
            }
        }
        return columns;
    }

    static std::vector<int> Every(int first, int step, int last) {
        std::vector<int> out;
        for (int x = first; x <= last; x += step) {
            out.push_back(x);
        }
        return out;
    }

    test::ScopedGameFolders folders;
    test::ScopedSceneryState scenery;
};

TEST_F(SceneryTest, MatchesTheReferencePictures) {
    InstallTiles(true, true);
    const struct {
        const char* name;
        double cameraX;
        int frame;
    } cases[] = {
        {"scenery_start", 0.0, 0},
        {"scenery_far", 10000.0, 0},
        {"scenery_drift", 1234.5, 777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawAt(c.cameraX, 0.0, c.frame);
        test::ExpectMatchesGolden(c.name);
    }
}

// Row 3 (y 172..300, opaque from 204, hidden from the deep water at 250) follows the camera
// one to one; its first tile starts at fmod(-half - camX + half - w, -w).
TEST_F(SceneryTest, NearestRowStartsItsTilesWhereTheCameraPutsThem) {
    InstallTiles(true, true);
    const struct {
        double cameraX;
        std::vector<int> marks;
    } cases[] = {
        {0.0, Every(0, 128, 768)},
        {64.0, Every(64, 128, 704)},
        {10000.0, Every(112, 128, 752)},  // starts at -16, 8 tiles
        {-50.0, Every(50, 128, 690)},
        // Far out, single precision moves the rows in steps of 8 pixels.
        {100000000.0, Every(0, 128, 768)},
        {100000003.0, Every(0, 128, 768)},
        {100000005.0, Every(120, 128, 760)},
    };
    for (const auto& c : cases) {
        const auto pixels = DrawAt(c.cameraX, 0.0, 0);
        EXPECT_EQ(ColumnsOf(pixels, 220, kSurfaceMark), c.marks) << c.cameraX;
    }
}

TEST_F(SceneryTest, SkyCloudsAndDeepWaterBands) {
    InstallTiles(true, true);
    const auto pixels = DrawAt(0.0, 0.0, 0);
    // Cloud strip: x = float(-400 * 0.07) + 400 - 96 = 276, so tiles start at fmod(276, -96) = 84.
    EXPECT_EQ(ColumnsOf(pixels, 50, kCloudMark), Every(84, 96, 756));
    for (const int x : {0, 399, 799}) {
        EXPECT_EQ(At(pixels, x, 100), kSky) << x;
        EXPECT_NE(At(pixels, x, 249), kDeepWater) << x;
        EXPECT_EQ(At(pixels, x, 250), kDeepWater) << x;
        EXPECT_EQ(At(pixels, x, 599), kDeepWater) << x;
    }
}

TEST_F(SceneryTest, MissingTileLeavesItsRowsOutAndTheRestInPlace) {
    const struct { bool cloud, surface; } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cloud " << c.cloud << ", surface " << c.surface);
        InstallTiles(c.cloud, c.surface);
        const auto pixels = DrawAt(10000.0, 0.0, 0);
        EXPECT_EQ(ColumnsOf(pixels, 50, kCloudMark).size(), c.cloud ? 8u : 0u);
        EXPECT_EQ(ColumnsOf(pixels, 220, kSurfaceMark),
                  c.surface ? Every(112, 128, 752) : std::vector<int>{});
        if (!c.surface) {
            EXPECT_EQ(ColumnsOf(pixels, 220, kSky).size(), 800u);
        }
        if (!c.cloud) {
            EXPECT_EQ(ColumnsOf(pixels, 50, kSky).size(), 800u);
        }
        EXPECT_EQ(ColumnsOf(pixels, 250, kDeepWater).size(), 800u);
    }
}

// Sprites drawn after the scenery are sampled nearest and not blended; stretching shows the
// sampling.
TEST_F(SceneryTest, LeavesNearestSamplingAndNoBlending) {
    InstallTiles(true, true);
    const int tile = GetBackground("surface01");
    DrawAt(300.0, 0.0, 5);
    kit::DrawImageStretched(10, 300, 310, 520, tile, true);
    std::vector<std::uint32_t> after(kWidth * kHeight);
    ASSERT_TRUE(kit::ReadBackBuffer(after.data()));

    DrawAt(300.0, 0.0, 5);
    kit::SetSampling(kit::Sampling::Nearest);
    kit::SetBlend(kit::Blend::None, 255);
    kit::DrawImageStretched(10, 300, 310, 520, tile, true);
    std::vector<std::uint32_t> expected(kWidth * kHeight);
    ASSERT_TRUE(kit::ReadBackBuffer(expected.data()));
    EXPECT_TRUE(after == expected);
}

}  // namespace
