// Checks the committed pictures against what the drawing code assumes of them: the gauge
// sheet's layout, tiles that repeat without a seam, a surface that runs into the deep-water
// fill, and a soul light enough for the brightness tint to colour it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kit/Kit.h"

namespace {

struct Rgba {
    int r, g, b, a;
};

class Picture {
public:
    explicit Picture(const std::string& relativePath) {
        std::uint32_t* argb = nullptr;
        std::string path = (test::SourceDir() / relativePath).string();
        if (kit::ReadPng(path, &argb, &width_, &height_)) {
            pixels_.assign(argb, argb + static_cast<std::size_t>(width_) * height_);
            kit::FreePixels(argb);
        }
    }
    bool loaded() const { return !pixels_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    Rgba at(int x, int y) const {
        std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// Largest channel difference of two pixels as they would look blended (premultiplied), so
// the colour hidden under full transparency does not count.
int Distance(Rgba p, Rgba q) {
    auto pre = [](int c, int a) { return c * a / 255; };
    int d = std::abs(p.a - q.a);
    d = std::max(d, std::abs(pre(p.r, p.a) - pre(q.r, q.a)));
    d = std::max(d, std::abs(pre(p.g, p.a) - pre(q.g, q.a)));
    return std::max(d, std::abs(pre(p.b, p.a) - pre(q.b, q.a)));
}

double ColumnDistance(const Picture& picture, int x1, int x2) {
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        sum += Distance(picture.at(x1, y), picture.at(x2, y));
    }
    return sum / picture.height();
}

TEST(ArtTest, EveryImageTheGameLooksUpDecodesAtItsSize) {
    struct Case {
        const char* path;
        int minW, maxW, minH, maxH;
    };
    const Case cases[] = {
        {"res/gui/rowcraft.png", 48, 64, 30, 40},    {"res/gui/speedup.png", 32, 32, 16, 16},
        {"res/gui/rock.png", 32, 40, 32, 40},        {"res/gui/sizumi.png", 36, 44, 20, 28},
        {"res/gui/soul01.png", 24, 32, 24, 32},      {"res/gui/gauge.png", 96, 96, 64, 64},
        {"res/bg/cloud01.png", 256, 1024, 128, 256}, {"res/bg/surface01.png", 128, 512, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Picture picture(c.path);
        ASSERT_TRUE(picture.loaded());
        EXPECT_GE(picture.width(), c.minW);
        EXPECT_LE(picture.width(), c.maxW);
        EXPECT_GE(picture.height(), c.minH);
        EXPECT_LE(picture.height(), c.maxH);
    }
}

// The HUD stretches the body pieces sideways and lets the right half of each end cap stand
// in for the body on short bars, so all those columns must be the same.
TEST(ArtTest, GaugeBodiesAndCapHalvesAreUniformAcrossX) {
    Picture sheet("res/gui/gauge.png");
    ASSERT_TRUE(sheet.loaded());
    for (int top : {0, 32}) {
        for (int x = 16; x < 64; ++x) {
            for (int y = top; y < top + 32; ++y) {
                SCOPED_TRACE(testing::Message() << "x " << x << ", y " << y);
                ASSERT_EQ(Distance(sheet.at(x, y), sheet.at(32, y)), 0);
            }
        }
    }
}

// The bars are tinted by multiplying, which can only darken: a dark bar would come out muddy.
TEST(ArtTest, TintedPicturesAreLight) {
    struct Case {
        const char* path;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"res/gui/gauge.png", 0, 32, 64, 32},  // value bar pieces
        {"res/gui/soul01.png", 0, 0, 0, 0},    // whole picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Picture picture(c.path);
        ASSERT_TRUE(picture.loaded());
        int w = c.w ? c.w : picture.width(), h = c.h ? c.h : picture.height();
        long brightSum = 0, count = 0;
        for (int y = c.y; y < c.y + h; ++y) {
            for (int x = c.x; x < c.x + w; ++x) {
                Rgba p = picture.at(x, y);
                if (p.a < 128)
                    continue;
                brightSum += std::min({p.r, p.g, p.b});
                ++count;
            }
        }
        ASSERT_GT(count, 0);
        EXPECT_GE(brightSum / count, 180);
    }
}

// A seam would show as a jump between the last and first columns much larger than the
// picture's ordinary column-to-column change.
TEST(ArtTest, BackgroundTilesRepeatWithoutSeam) {
    for (const char* path : {"res/bg/cloud01.png", "res/bg/surface01.png"}) {
        SCOPED_TRACE(path);
        Picture tile(path);
        ASSERT_TRUE(tile.loaded());
        double sum = 0;
        for (int x = 0; x + 1 < tile.width(); ++x) {
            sum += ColumnDistance(tile, x, x + 1);
        }
        double ordinary = sum / (tile.width() - 1);
        double wrap = ColumnDistance(tile, tile.width() - 1, 0);
        EXPECT_LE(wrap, 3 * ordinary + 0.5) << "ordinary " << ordinary;
    }
}

// The deep-water band starts 78 px below the top of the front surface row and covers the
// rest; the tile's water must already be that colour there, and its sky must be see-through.
TEST(ArtTest, SurfaceTileRunsIntoTheDeepWaterColour) {
    Picture tile("res/bg/surface01.png");
    ASSERT_TRUE(tile.loaded());
    const Rgba deepWater{50, 70, 220, 255};
    for (int x = 0; x < tile.width(); ++x) {
        ASSERT_EQ(tile.at(x, 0).a, 0) << "x " << x;
        for (int y = 78; y < tile.height(); ++y) {
            ASSERT_LE(Distance(tile.at(x, y), deepWater), 2) << "x " << x << ", y " << y;
        }
    }
}

TEST(ArtTest, IconsAreSquareAtEverySizeWithRoundedCorners) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        std::string n = std::to_string(size);
        Picture icon("res/icons/hicolor/" + n + "x" + n + "/apps/rowcraft.png");
        ASSERT_TRUE(icon.loaded());
        EXPECT_EQ(icon.width(), size);
        EXPECT_EQ(icon.height(), size);
        EXPECT_EQ(icon.at(0, 0).a, 0);
        EXPECT_EQ(icon.at(size / 2, size / 2).a, 255);
    }
}

}  // namespace
