// The game's own cloud strip drawn over a scrolling run: the HUD's light hit-point and speed
// numbers and their gauges need plain sky behind them wherever the clouds have drifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "SceneryState.h"
#include "TestSupport.h"
#include "app/Game.h"
#include "assets/Images.h"
#include "kit/Draw.h"
#include "kit/Kit.h"
#include "world/Camera.h"
#include "world/Scenery.h"
#include "world/WorldState.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The numbers stand on y 92 (their glyphs cover about 84..101) and the gauges span y 100..132;
// a few rows more on either side.
constexpr int kBandTop = 80;
constexpr int kBandBottom = 136;
// What the scenery fills the sky with before the clouds.
constexpr int kSky[3] = {60, 180, 255};
// Bilinear sampling of a fully transparent texel may shift a channel by a step or two.
constexpr int kSkyTolerance = 4;
// A pixel this far from the sky is cloud.
constexpr int kCloudDistance = 60;

int DistanceFromSky(std::uint32_t pixel) {
    const int rgb[3] = {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    int distance = 0;
    for (int c = 0; c < 3; ++c) {
        distance = std::max(distance, std::abs(rgb[c] - kSky[c]));
    }
    return distance;
}

struct Frame {
    double cameraX;
    int frameCount;
};

// A boat rowing out at a steady pace, one picture every 37 frames for two minutes, then the far
// sea where the strip is placed in coarse single-precision steps.
std::vector<Frame> ScrollingRun() {
    std::vector<Frame> frames;
    for (int frame = 0; frame < 7200; frame += 37) {
        frames.push_back({frame * 9.3, frame});
    }
    for (double far : {1.0e5, 1.0e6, 2.5e7}) {
        frames.push_back({far, 123456});
    }
    return frames;
}

class SkyBehindHudTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadBackgrounds()); }

    std::vector<std::uint32_t> Draw(const Frame& frame) {
        g_world.view.cameraX = frame.cameraX;
        g_world.view.cameraY = 0.0;
        g_frameCount = frame.frameCount;
        kit::ClearBackBuffer();
        DrawScenery();
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
        return pixels;
    }

    test::ScopedGameFolders folders_{/*linkRes=*/true};
    test::ScopedSceneryState scenery_;
};

TEST_F(SkyBehindHudTest, TheHudBandStaysClearSkyWhileTheCloudsDrift) {
    for (const Frame& frame : ScrollingRun()) {
        SCOPED_TRACE(testing::Message()
                     << "camera x " << frame.cameraX << ", frame " << frame.frameCount);
        const std::vector<std::uint32_t> pixels = Draw(frame);
        int clouded = 0;
        int worst = 0;
        for (int y = kBandTop; y < kBandBottom; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int distance = DistanceFromSky(pixels[y * kWidth + x]);
                clouded += distance > kSkyTolerance ? 1 : 0;
                worst = std::max(worst, distance);
            }
        }
        ASSERT_EQ(clouded, 0) << "worst channel distance from the sky " << worst;
        // The strip still has its clouds, above the band.
        int cloudAbove = 0;
        for (int y = 0; y < kBandTop; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                cloudAbove += DistanceFromSky(pixels[y * kWidth + x]) > kCloudDistance ? 1 : 0;
            }
        }
        ASSERT_GT(cloudAbove, 2000);
    }
}

}  // namespace
