/*
 * Draws text into the software back buffer and compares the pixels, so outline, alignment, scaling
 * and camera are checked by what lands on the screen. Render turns a drawing into a pixel array;
 * InkBox and Contains answer questions about one. Most expectations are themselves drawings:
 * aligned text is compared with outlined text at a position worked out by hand, and world text
 * with aligned text. The outline test comes first in that chain, checking its pixels against plain
 * kit text. The font is made once for the suite, while the shared camera is zeroed before each
 * test and put back after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "assets/Fonts.h"
#include "kit/Kit.h"
#include "kit/Text.h"
#include "world/Camera.h"
#include "world/WorldState.h"
#include "world/WorldText.h"

namespace fs = std::filesystem;

namespace {

using Pixels = std::vector<std::uint32_t>;
// Must match the back buffer's size: Render sizes its array by these, and pixel (x, y) is looked
// up at y * kWidth + x.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// What one drawing leaves on a black back buffer.
Pixels Render(const std::function<void()>& draw) {
    // Cleared before drawing so that earlier ink cannot count, and again after reading so that
    // none is left behind for later tests.
    kit::ClearBackBuffer();
    draw();
    Pixels pixels(kWidth * kHeight);
    EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
    kit::ClearBackBuffer();
    return pixels;
}

// Leaves out the top byte, so 0xFF000000 and 0 both count as black.
std::uint32_t Rgb(std::uint32_t pixel) {
    return pixel & 0xFFFFFFu;
}

// The pixel is masked but the colour is not, so a colour with anything in its top byte would never
// be found.
bool Contains(const Pixels& pixels, kit::Color colour) {
    return std::any_of(pixels.begin(), pixels.end(),
                       [&](std::uint32_t p) { return Rgb(p) == colour; });
}

// Edges are inclusive. The start values are inside out, so the first inked pixel sets all four
// edges through min and max, and a picture without ink leaves the box equal to Box{}.
struct Box {
    int x1 = kWidth, y1 = kHeight, x2 = -1, y2 = -1;
    bool operator==(const Box&) const = default;
};

// Bounding box of everything that is not black.
Box InkBox(const Pixels& pixels) {
    Box box;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (Rgb(pixels[y * kWidth + x]) != 0) {
                box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x),
                       std::max(box.y2, y)};
            }
        }
    }
    return box;
}

// One font for every test here, made from the game's font file.
class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::path file;
        for (const auto& entry : fs::directory_iterator(test::SourceDir() / "res/font")) {
            if (entry.path().extension() == ".otf" || entry.path().extension() == ".ttf") {
                file = entry.path();
            }
        }
        if (kit::RegisterFontFile(file.string())) {
            font = kit::CreateFont(file.string(), 50);
        }
    }
    void SetUp() override {
        // The font stays at -1 when its file cannot be registered. Failing here keeps the test
        // body from running, so the cause is named once instead of showing up as wrong pixels.
        ASSERT_GT(font, 0) << "the game's font cannot be loaded";
        savedCamera = {g_world.view.cameraX, g_world.view.cameraY};
        g_world.view.cameraX = g_world.view.cameraY = 0.0;
    }
    void TearDown() override { std::tie(g_world.view.cameraX, g_world.view.cameraY) = savedCamera; }

    static inline int font = -1;
    std::pair<double, double> savedCamera;
};

// The third is taken per channel by whole-number division: 100, 50, 2 gives 33, 16, 0. Both
// outline colours differ from black, which lets the checks below take any pixel that is not black
// as reached.
TEST_F(TextTest, OutlineIsAThirdOfTheColourAtTheFourDiagonals) {
    const struct {
        kit::Color colour;
        kit::Color outline;
    } cases[] = {
        {kit::GetColor(255, 255, 255), kit::GetColor(85, 85, 85)},
        {kit::GetColor(100, 50, 2), kit::GetColor(33, 16, 0)},
    };
    // Drawn in white whatever colour is under test, so that fully covered pixels can be told from
    // blended edges by their value, 0xFFFFFF.
    const Pixels plain = Render(
        [] { kit::DrawText(300, 200, "HIT", kit::GetColor(255, 255, 255), font, 1.0, 1.0); });
    const Box box = InkBox(plain);
    for (const auto& c : cases) {
        const Pixels outlined =
            Render([&] { DrawOutlinedText(300, 200, c.colour, font, 1.0, 1.0, "HIT"); });
        EXPECT_TRUE(Contains(outlined, c.outline)) << std::hex << c.colour;
        // The text itself is drawn last, over its outline.
        EXPECT_TRUE(Contains(outlined, c.colour)) << std::hex << c.colour;
        // Copies shifted by one pixel along the diagonals widen the box by exactly one on each
        // side; an offset of two, or a missing side, would change it.
        EXPECT_EQ(InkBox(outlined), (Box{box.x1 - 1, box.y1 - 1, box.x2 + 1, box.y2 + 1}));
        // Every solid pixel of the text reaches its four diagonal neighbours.
        int unreached = 0;
        for (int y = box.y1; y <= box.y2; ++y) {
            for (int x = box.x1; x <= box.x2; ++x) {
                if (Rgb(plain[y * kWidth + x]) != 0xFFFFFF) {
                    continue;
                }
                for (const int dy : {-1, 1}) {
                    for (const int dx : {-1, 1}) {
                        // The neighbour may lie one pixel outside the box. That stays within the
                        // array because the text stands well away from the screen's borders.
                        unreached += Rgb(outlined[(y + dy) * kWidth + x + dx]) == 0 ? 1 : 0;
                    }
                }
            }
        }
        EXPECT_EQ(unreached, 0) << std::hex << c.colour;
    }
}

// Only the sign of align matters: negative puts the anchor at the left edge, zero at the centre
// and positive at the right. For a width of 15 the centred anchor is 200 + 7; rounding the half up
// to 8 would land one pixel off.
TEST_F(TextTest, AlignmentShiftsByTheTruncatedWidth) {
    // A text of odd width tells truncation from rounding when centred.
    std::string text;
    for (const char* candidate : {"1", "7", "A", "AB", "HIT", "123", "8", "42", "M", "W"}) {
        if (kit::GetTextWidth(font, candidate) % 2 == 1) {
            text = candidate;
            break;
        }
    }
    ASSERT_FALSE(text.empty()) << "no odd-width sample text";
    const int width = kit::GetTextWidth(font, text);
    // Aligned text is lifted by half the width of "AA", while outlined text is not, so the
    // reference drawing subtracts it by hand.
    const int rise = kit::GetTextWidth(font, "AA") / 2;
    const kit::Color white = kit::GetColor(255, 255, 255);
    const Pixels left = Render([&] { DrawOutlinedText(200, 300 - rise, white, font, 1, 1, text); });

    const struct {
        int align;
        int x;  // where the text must be anchored to land where `left` lies
    } cases[] = {
        {-1, 200}, {-9, 200}, {0, 200 + width / 2}, {1, 200 + width}, {7, 200 + width},
    };
    for (const auto& c : cases) {
        const Pixels aligned =
            Render([&] { DrawAlignedText(c.x, 300, white, font, c.align, 1, 1, text); });
        EXPECT_TRUE(aligned == left) << "align " << c.align << ", width " << width;
    }
}

// Each product is cut once, at the end. If "AA" were 35 wide, 35 * 0.75 * 0.5 = 13.125 gives a
// rise of 13, whereas halving first to 17 would give 12.75 and so 12.
TEST_F(TextTest, ScaledAlignmentTruncatesTheScaledWidthAndRise) {
    const std::string text = "HIT";
    const double scaleX = 1.5;
    const double scaleY = 0.75;
    const int width = kit::GetTextWidth(font, text);
    const int shift = static_cast<int>(width * scaleX);
    const int rise = static_cast<int>(kit::GetTextWidth(font, "AA") * scaleY * 0.5);
    const kit::Color colour = kit::GetColor(200, 100, 50);
    const Pixels expected = Render(
        [&] { DrawOutlinedText(400 - shift, 300 - rise, colour, font, scaleX, scaleY, text); });
    const Pixels aligned =
        Render([&] { DrawAlignedText(400, 300, colour, font, 1, scaleX, scaleY, text); });
    EXPECT_TRUE(aligned == expected);
}

TEST_F(TextTest, WorldTextIsTruncatedTowardsZeroThroughTheCamera) {
    const struct {
        double cameraX, cameraY, x, y;
        int screenX, screenY;
    } cases[] = {
        {0, 0, 10.9, 300.7, 10, 300},
        {0, 0, -0.5, 300, 0, 300},  // truncation, not floor
        {0, 0, -1.5, 300, -1, 300},
        {100.25, -20.5, 110.9, 280, 10, 300},
    };
    const kit::Color colour = kit::GetColor(255, 255, 0);
    for (const auto& c : cases) {
        g_world.view.cameraX = c.cameraX;
        g_world.view.cameraY = c.cameraY;
        // Left alignment keeps the text's width out of the sum, so a difference between the two
        // pictures comes from the world position.
        const Pixels world = Render([&] { DrawWorldText(c.x, c.y, colour, font, -1, 1, 1, "42"); });
        const Pixels screen =
            Render([&] { DrawAlignedText(c.screenX, c.screenY, colour, font, -1, 1, 1, "42"); });
        EXPECT_TRUE(world == screen) << c.x << ", " << c.y;
    }
}

TEST_F(TextTest, MissingFontDrawsNothing) {
    for (const int missing : {0, -1}) {
        const Pixels pixels = Render([&] {
            // Checked inside the drawing, so the returned -1 and the untouched picture belong to
            // the same call.
            EXPECT_EQ(DrawAlignedText(400, 300, kit::GetColor(255, 255, 255), missing, 0, 1, 1,
                                      "フォント"),
                      -1);
            EXPECT_EQ(DrawWorldText(400, 300, kit::GetColor(255, 255, 255), missing, 0, 1, 1, "42"),
                      -1);
        });
        EXPECT_EQ(InkBox(pixels), Box{}) << missing;
    }
}

}  // namespace
