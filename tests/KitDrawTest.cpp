// The kit's drawing primitives, checked pixel by pixel on the headless back buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "Golden.h"
#include "TestSupport.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "kit/Kit.h"

namespace {

// ReadBackBuffer is given no size, so these must match the real back buffer: too small a product
// would let it write past the vector, and a wrong width would shift the rows.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// kit_pattern.png, 4 x 2:   red      green     blue          white
//                           red@128  blue@0    yellow        cyan
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr std::uint32_t kBlack = 0x000000;

// Blend, brightness, sampling and clip stay in force until changed, so a setting left over from
// one drawing would alter the next.
void ResetDrawing() {
    kit::SetBlend(kit::Blend::None, 255);
    kit::SetBrightness(255, 255, 255);
    kit::SetSampling(kit::Sampling::Nearest);
    kit::ResetClip();
    kit::ClearBackBuffer();
}

std::vector<std::uint32_t> ReadScreen() {
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    // EXPECT is used because an ASSERT macro cannot be used in a function that returns a value.
    EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
    return pixels;
}

// The largest difference among red, green and blue; the loop ends before bit 24, so alpha does not
// count. 0x800064 against 0x7F0064 gives 1.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // The casts come before the subtraction because an unsigned difference below zero would
        // wrap to a huge number.
        most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    }
    return most;
}

// Each test starts from a black back buffer and the default drawing state, with the pattern
// image loaded.
class KitDraw : public ::testing::Test {
protected:
    // Runs once for the whole suite, which is why the handles are static; drawing does not change
    // the images, so the tests can share them.
    static void SetUpTestSuite() {
        pattern_ = kit::LoadImage((test::SourceDir() / "tests/fixtures/kit_pattern.png").string());
        ramp_ = kit::LoadImage((test::SourceDir() / "tests/fixtures/kit_ramp.png").string());
    }
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so a missing fixture shows up here and not
        // as dozens of wrong pixels.
        ASSERT_GT(pattern_, 0);
        ResetDrawing();
    }
    void TearDown() override { ResetDrawing(); }

    static int pattern_;
    static int ramp_;
};
int KitDraw::pattern_ = -1;
int KitDraw::ramp_ = -1;

struct PixelCheck {
    int x;
    int y;
    // Without alpha; the screen pixel is masked to 24 bits before it is compared.
    std::uint32_t rgb;
};

struct DrawCase {
    const char* name;
    std::function<void(int pattern)> draw;
    std::vector<PixelCheck> expected;
};

TEST_F(KitDraw, DrawCasesProduceExpectedPixels) {
    // Edges are half-open in each case: x2 and y2 are the first column and row left alone. A
    // centred image at scale 2 turns 4 x 2 into 8 x 4 around (200, 200), covering x 196 to 203 and
    // y 198 to 201. Half a turn then brings the bottom right pixel, cyan, to the top left.
    // Stretching 4 x 2 to 8 x 4 makes each source pixel a 2 x 2 block.
    const DrawCase cases[] = {
        {"box covers x1 <= x < x2",
         [](int) { kit::DrawBox(10, 20, 13, 22, kit::GetColor(255, 0, 0)); },
         {{10, 20, kRed},
          {12, 21, kRed},
          {13, 21, kBlack},
          {12, 22, kBlack},
          {9, 20, kBlack},
          {10, 19, kBlack}}},
        {"box with alpha opacity",
         [](int) {
             kit::DrawBox(0, 0, 10, 10, kit::GetColor(0, 0, 200));
             // Red becomes 255 * 128 / 255 = 128, or 0x80, and the blue below keeps 200 * 127 /
             // 255, about 100, or 0x64.
             kit::SetBlend(kit::Blend::Alpha, 128);
             kit::DrawBox(0, 0, 10, 10, kit::GetColor(255, 0, 0));
         },
         {{5, 5, 0x800064}}},
        {"brightness on a box",
         [](int) {
             // Each channel is scaled by its own value over 255, so white turns into exactly these
             // three numbers.
             kit::SetBrightness(128, 255, 0);
             kit::DrawBox(0, 0, 10, 10, kit::GetColor(255, 255, 255));
         },
         {{5, 5, 0x80FF00}}},
        {"image at top-left keeps its alpha",
         [](int p) { kit::DrawImage(100, 100, p, true); },
         {{100, 100, kRed},
          {103, 100, kWhite},
          {100, 101, 0x800000},
          {101, 101, kBlack},
          {103, 101, kCyan},
          {104, 100, kBlack}}},
        {"image drawn opaque ignores alpha",
         [](int p) { kit::DrawImage(100, 100, p, false); },
         {{100, 101, kRed}, {101, 101, kBlue}}},
        {"opaque image under alpha blending",
         [](int p) {
             // The global opacity still applies when the image's own alpha is ignored: the fully
             // transparent blue pixel appears at half strength.
             kit::SetBlend(kit::Blend::Alpha, 128);
             kit::DrawImage(100, 100, p, false);
         },
         {{100, 100, 0x800000}, {101, 101, 0x000080}}},
        {"brightness on an image",
         [](int p) {
             kit::SetBrightness(128, 128, 128);
             kit::DrawImage(100, 100, p, true);
         },
         {{103, 100, 0x808080}, {102, 101, 0x808000}}},
        {"mirrored image",
         [](int p) { kit::DrawImageMirrored(100, 100, p, true); },
         {{100, 100, kWhite}, {103, 100, kRed}, {100, 101, kCyan}, {102, 101, kBlack}}},
        {"stretched image",
         [](int p) { kit::DrawImageStretched(100, 100, 108, 104, p, true); },
         {{100, 100, kRed},
          {101, 101, kRed},
          {102, 100, kGreen},
          {107, 103, kCyan},
          {108, 103, kBlack},
          {107, 104, kBlack}}},
        {"centred, scaled",
         [](int p) { kit::DrawImageCentred(200, 200, 2.0, 0.0, p, true, false); },
         {{196, 198, kRed}, {203, 198, kWhite}, {203, 201, kCyan}, {195, 198, kBlack}}},
        {"centred, turned half a circle",
         [](int p) { kit::DrawImageCentred(200, 200, 2.0, std::numbers::pi, p, true, false); },
         {{196, 198, kCyan}, {203, 201, kRed}}},
        {"centred, mirrored",
         [](int p) { kit::DrawImageCentred(200, 200, 2.0, 0.0, p, true, true); },
         {{196, 198, kWhite}, {203, 198, kRed}}},
        {"clip rectangle",
         [](int p) {
             // Lets through columns 101 and 102 only. The clip holds for boxes as well as images,
             // so (50, 50) stays black.
             kit::SetClip(101, 100, 103, 102);
             kit::DrawImage(100, 100, p, true);
             kit::DrawBox(0, 0, 100, 100, kit::GetColor(255, 255, 255));
         },
         {{100, 100, kBlack},
          {101, 100, kGreen},
          {102, 100, kBlue},
          {103, 100, kBlack},
          {102, 101, kYellow},
          {50, 50, kBlack}}},
        {"empty clip rectangle lets nothing through",
         [](int p) {
             // Left equals right, so the width is zero; this must not be taken to mean "no clip".
             kit::SetClip(100, 100, 100, 104);
             kit::DrawImage(100, 100, p, true);
             kit::DrawBox(0, 0, 800, 600, kit::GetColor(255, 255, 255));
         },
         {{100, 100, kBlack}, {400, 300, kBlack}}},
        {"sub-image",
         [](int p) { kit::DrawImage(300, 300, kit::DeriveImage(1, 0, 2, 2, p), true); },
         {{300, 300, kGreen}, {301, 300, kBlue}, {301, 301, kYellow}, {302, 300, kBlack}}},
    };
    for (const DrawCase& drawCase : cases) {
        SCOPED_TRACE(drawCase.name);
        // The previous case may have left a blend, brightness or clip behind, and its pixels are
        // still in the buffer.
        ResetDrawing();
        drawCase.draw(pattern_);
        std::vector<std::uint32_t> screen = ReadScreen();
        for (const PixelCheck& check : drawCase.expected) {
            std::uint32_t actual = screen[check.y * kWidth + check.x] & 0xFFFFFFu;
            // A distance of 2 per channel leaves room for rounding in blending and scaling, while
            // a wrong colour or position is still far outside it.
            EXPECT_LE(ChannelDistance(actual, check.rgb), 2)
                << "at (" << check.x << ", " << check.y << "): " << std::hex << actual
                << " expected " << check.rgb;
        }
    }
}

TEST_F(KitDraw, InvalidHandlesDrawNothing) {
    for (int handle : {0, -1, 999999}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::DrawImage(0, 0, handle, true), -1);
        EXPECT_EQ(kit::DrawImageF(0, 0, handle, true), -1);
        EXPECT_EQ(kit::DrawImageMirrored(0, 0, handle, true), -1);
        EXPECT_EQ(kit::DrawImageCentred(0, 0, 1.0, 0.0, handle, true, false), -1);
        EXPECT_EQ(kit::DrawImageStretched(0, 0, 10, 10, handle, true), -1);
        // A marker value: a failed call must leave the output as it was. The height pointer is
        // null because either output may be left out.
        int w = 7;
        EXPECT_EQ(kit::GetImageSize(handle, &w, nullptr), -1);
        EXPECT_EQ(w, 7);
    }
}

// Counts the distinct grey levels of row 0 after stretching the black-white ramp.
int GreyLevels() {
    std::vector<std::uint32_t> screen = ReadScreen();
    std::vector<bool> seen(256);
    int levels = 0;
    for (int x = 0; x < 64; ++x) {
        // The low byte is enough, since the three channels of a grey are equal.
        int grey = int(screen[x] & 255);
        levels += seen[grey] ? 0 : 1;
        seen[grey] = true;
    }
    return levels;
}

// Nearest sampling can only repeat the source's black and white, giving 2 levels. Bilinear
// sampling mixes neighbours, so many greys appear between them.
TEST_F(KitDraw, SamplingChoosesNearestOrBilinear) {
    kit::DrawImageStretched(0, 0, 64, 4, ramp_, true);
    EXPECT_EQ(GreyLevels(), 2);
    // This also puts sampling back to nearest, so bilinear must be chosen after it.
    ResetDrawing();
    kit::SetSampling(kit::Sampling::Bilinear);
    kit::DrawImageStretched(0, 0, 64, 4, ramp_, true);
    EXPECT_GT(GreyLevels(), 8);
}

// Mixes the states in one picture, where the cases above mostly test them singly. The order
// matters: each setting is put back before the next drawing that must not have it.
TEST_F(KitDraw, SceneMatchesGolden) {
    kit::DrawBox(0, 0, 800, 300, kit::GetColor(60, 180, 255));
    kit::DrawBox(0, 300, 800, 600, kit::GetColor(50, 70, 220));
    kit::SetBlend(kit::Blend::Alpha, 160);
    kit::DrawImageStretched(100, 100, 300, 200, pattern_, true);
    kit::SetBlend(kit::Blend::None, 255);
    kit::SetBrightness(90, 160, 250);
    kit::DrawImageCentred(500, 300, 30.0, 0.5, pattern_, true, true);
    kit::SetBrightness(255, 255, 255);
    kit::SetClip(0, 450, 800, 500);
    kit::SetBlend(kit::Blend::Alpha, 100);
    // The box covers the whole screen, but the clip lets it lighten only rows 450 to 499.
    kit::DrawBox(0, 0, 800, 600, kit::GetColor(255, 255, 255));
    kit::ResetClip();
    kit::SetBlend(kit::Blend::None, 255);
    kit::SetSampling(kit::Sampling::Bilinear);
    kit::DrawImageStretched(0, 520, 800, 560, ramp_, false);
    for (int i = 0; i < 8; ++i) {
        // Steps of 4.25 from 600.5 run through the fractions .5, .75, .0 and .25, so each
        // sub-pixel offset is drawn twice.
        kit::DrawImageF(600.5f + i * 4.25f, 420.25f, pattern_, true);
    }
    test::ExpectMatchesGolden("kit_scene");
}

}  // namespace
