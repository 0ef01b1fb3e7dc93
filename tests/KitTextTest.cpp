// Fonts and text: widths, failures, crisp scaled text, colour and the text cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kit/Draw.h"
#include "kit/Kit.h"
#include "kit/Text.h"

namespace {

// Checks font loading, text measuring and text drawing by looking at the pixels that end up in the
// back buffer. A test draws with the fixture's font, MeasureInk reads the 800 by 600 picture back
// and reduces it to counts, extents and peak colours, and the test compares those with a second
// drawing or with fixed values. Blend, brightness and the picture persist between draws, so Reset
// runs around each test and between two drawings that are compared. The cache test also relies on
// Present, which ages the cached texts.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::string FontPath() {
    return (test::SourceDir() / "res/font/Mplus1-SemiBold.otf").string();
}

// The extents start inverted so that the first inked pixel replaces both. With no ink, right stays
// below left, so check inked before using the width.
struct Ink {
    int inked = 0;      // pixels not black
    int partial = 0;    // pixels neither black nor full white: anti-aliased edges
    int left = kWidth;  // inked extent
    int right = -1;
    int brightest = 0;  // per channel maxima
    int brightestRed = 0;
    int brightestGreen = 0;
};

// Treats anything not black as ink, so the back buffer must have been cleared to black first. A
// failed read-back is recorded but not fatal, and the zeroed buffer then measures as empty.
Ink MeasureInk() {
    std::vector<std::uint32_t> screen(kWidth * kHeight);
    EXPECT_TRUE(kit::ReadBackBuffer(screen.data()));
    Ink ink;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t p = screen[y * kWidth + x];
            int r = int((p >> 16) & 255);
            int g = int((p >> 8) & 255);
            // The strongest channel decides, so coloured text counts as ink even where one channel
            // is 0. The top byte of the pixel is ignored.
            int level = std::max({r, g, int(p & 255)});
            if (level == 0) {
                continue;
            }
            ++ink.inked;
            // Levels 1 to 249 count as edges; the small margin below 255 keeps nearly full pixels
            // out.
            ink.partial += level < 250 ? 1 : 0;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.brightestRed = std::max(ink.brightestRed, r);
            ink.brightestGreen = std::max(ink.brightestGreen, g);
        }
    }
    return ink;
}

class KitText : public ::testing::Test {
protected:
    // Each test gets a size 18 font. The assertion stops it before drawing if the font could not
    // be made, since valid handles are above 0.
    void SetUp() override {
        font_ = kit::CreateFont(FontPath(), 18);
        ASSERT_GT(font_, 0);
        Reset();
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        kit::SetBlend(kit::Blend::None, 255);
        kit::SetBrightness(255, 255, 255);
        kit::ClearBackBuffer();
    }
    int font_ = -1;
};

// Registration looks at the content and not only at whether the file exists: the PNG is there but
// is refused. A size of 0 is refused even for a good font.
TEST_F(KitText, FontFilesAreCheckedWhenRegistered) {
    EXPECT_TRUE(kit::RegisterFontFile(FontPath()));
    EXPECT_FALSE(
        kit::RegisterFontFile((test::SourceDir() / "tests/fixtures/kit_ramp.png").string()));
    EXPECT_FALSE(kit::RegisterFontFile("no-such-font.otf"));
    EXPECT_EQ(kit::CreateFont("no-such-font.otf", 18), -1);
    EXPECT_EQ(kit::CreateFont(FontPath(), 0), -1);
}

// Both calls answer -1 for a bad handle, which keeps it apart from the 0 that empty text gives.
TEST_F(KitText, InvalidFontsMeasureAndDrawNothing) {
    for (int font : {0, -1, 987654}) {
        SCOPED_TRACE(font);
        EXPECT_EQ(kit::GetTextWidth(font, "abc"), -1);
        EXPECT_EQ(kit::DrawText(10, 10, "abc", kit::GetColor(255, 255, 255), font, 1.0, 1.0), -1);
    }
    EXPECT_EQ(MeasureInk().inked, 0);
}

TEST_F(KitText, WidthsGrowWithTheText) {
    int one = kit::GetTextWidth(font_, "A");
    int two = kit::GetTextWidth(font_, "AA");
    EXPECT_GT(one, 0);
    // Exact equality holds only if the width is a plain sum of advances, with no padding added per
    // text.
    EXPECT_EQ(two, 2 * one);
    EXPECT_GT(kit::GetTextWidth(font_, "沈没"), 2 * one);
    EXPECT_EQ(kit::GetTextWidth(font_, ""), 0);
}

TEST_F(KitText, EmptyTextDrawsNothing) {
    EXPECT_EQ(kit::DrawText(10, 10, "", kit::GetColor(255, 255, 255), font_, 1.0, 1.0), 0);
    EXPECT_EQ(MeasureInk().inked, 0);
}

// A crisp render has few anti-aliased pixels compared with its inked area; a small bitmap
// blown up four times keeps its blurry edge share (or worsens it).
TEST_F(KitText, ScaledTextIsRenderedAtItsDrawnSize) {
    kit::DrawText(10, 10, "Rowcraft 沈没", kit::GetColor(255, 255, 255), font_, 1.0, 1.0);
    Ink small = MeasureInk();
    Reset();
    kit::DrawText(10, 10, "Rowcraft 沈没", kit::GetColor(255, 255, 255), font_, 4.0, 4.0);
    Ink large = MeasureInk();
    ASSERT_GT(small.inked, 0);
    // The check above keeps this division from having 0 below the line.
    double smallEdgeShare = double(small.partial) / small.inked;
    double largeEdgeShare = double(large.partial) / large.inked;
    // At four times the size the area grows about 16 times but the outline only about 4 times, so
    // a sharp render has roughly a quarter of the edge share. Half leaves room for thin strokes.
    EXPECT_LT(largeEdgeShare, smallEdgeShare * 0.5);
    // One pixel of rounding in the small extent becomes four here, hence the wide tolerance.
    EXPECT_NEAR(large.right - large.left, 4 * (small.right - small.left), 12);
}

// Only the horizontal factor changes between the two drawings, so the extent should double to
// within edge rounding.
TEST_F(KitText, HorizontalScaleStretchesOnlyTheWidth) {
    kit::DrawText(10, 10, "wide", kit::GetColor(255, 255, 255), font_, 1.0, 1.0);
    Ink plain = MeasureInk();
    Reset();
    kit::DrawText(10, 10, "wide", kit::GetColor(255, 255, 255), font_, 2.0, 1.0);
    Ink wide = MeasureInk();
    EXPECT_NEAR(wide.right - wide.left, 2 * (plain.right - plain.left), 3);
}

// Peak values come from fully covered pixels, which carry the text colour unblended. Brightness
// scales each channel on its own: red becomes 255 * 128 / 255 = 128, while green stays at 200.
TEST_F(KitText, ColourTimesBrightness) {
    kit::DrawText(10, 10, "Colour", kit::GetColor(255, 200, 0), font_, 2.0, 2.0);
    Ink full = MeasureInk();
    EXPECT_EQ(full.brightestRed, 255);
    EXPECT_EQ(full.brightestGreen, 200);
    Reset();
    kit::SetBrightness(128, 255, 255);
    kit::DrawText(10, 10, "Colour", kit::GetColor(255, 200, 0), font_, 2.0, 2.0);
    Ink dimmed = MeasureInk();
    EXPECT_NEAR(dimmed.brightestRed, 128, 1);
    EXPECT_EQ(dimmed.brightestGreen, 200);
}

TEST_F(KitText, CacheReusesTextsAndForgetsUnusedOnes) {
    for (int i = 0; i < 130; ++i) {
        kit::Present();  // ages out whatever earlier tests left
    }
    int base = kit::CachedTextCount();
    kit::DrawText(0, 0, "HUD", kit::GetColor(255, 255, 255), font_, 1.0, 1.0);
    kit::DrawText(0, 0, "HUD", kit::GetColor(255, 0, 0), font_, 1.0, 1.0);
    // Two draws add one entry, so colour is not part of what identifies a cached text.
    EXPECT_EQ(kit::CachedTextCount(), base + 1);
    // 400 different strings exceed the limit of 256 without a Present in between, so the cap must
    // hold within a single frame and not depend on ageing.
    for (int i = 0; i < 400; ++i) {
        kit::DrawText(0, 0, std::to_string(i), kit::GetColor(255, 255, 255), font_, 1.0, 1.0);
    }
    EXPECT_LE(kit::CachedTextCount(), 256);
    for (int i = 0; i < 130; ++i) {
        kit::Present();
    }
    // Unused entries must be gone after 130 frames, whatever their number was.
    EXPECT_EQ(kit::CachedTextCount(), 0);
}

}  // namespace
