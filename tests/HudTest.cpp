// The head-up display: the gauges' geometry pixel by pixel, and three whole states as pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "Golden.h"
#include "TestSupport.h"
#include "assets/Fonts.h"
#include "assets/Images.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "kit/Kit.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/Settings.h"
#include "screen/Hud.h"
#include "world/Item.h"
#include "world/World.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kGaugeMiddleY = 116;
constexpr double kStartMaxSpeed = 10.0 / 3.0;

// A fixture gauge sheet stands in for the art: the value pieces are white where opaque (so the
// bars take the tint), and the value end cap is transparent in its columns 0..7 and grey in 8..11.
// The real font is used for the texts. Images and fonts are put back afterwards.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedImages_ = std::exchange(g_images, {});
        savedFonts_ = std::exchange(g_fonts, {});
        ResetSaves();  // no corner line unless a test makes a save fail
        ASSERT_TRUE(LoadFonts());
        g_images["gauge"] = kit::LoadImage((test::SourceDir() / "tests/fixtures/hud_gauge.png"));
        ASSERT_GT(g_images["gauge"], 0);
        DeriveImages();
        LendHudDrawer(::DrawHud);  // as the game lends it when it makes its statistics
    }
    void TearDown() override {
        g_images = std::move(savedImages_);
        g_fonts = std::move(savedFonts_);
        kit::ClearBackBuffer();
        ClearWorld();
        ResetSaves();
    }

    static void SetBoat(CPLStats& stats, std::int32_t hp, std::int32_t maxHp, double speed,
                        double maxSpeed) {
        stats.hp = hp;
        stats.maxHp = maxHp;
        stats.speed = speed;
        stats.maxSpeed = maxSpeed;
    }

    // Draws over a black picture and reads it back.
    std::vector<std::uint32_t> DrawHud(CPLStats& stats) {
        kit::ClearBackBuffer();
        stats.Draw();
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
        return pixels;
    }

    static int Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 255; }
    // The red bar's tint (220, 90, 90) over the dim frame, or the blue bar's (90, 160, 250).
    static bool IsRedBar(std::uint32_t p) {
        return Channel(p, 16) > 150 && Channel(p, 8) < 100 && Channel(p, 0) < 100;
    }
    static bool IsBlueBar(std::uint32_t p) { return Channel(p, 0) > 180 && Channel(p, 16) < 100; }

    // The columns of the gauge's middle line in [from, to) for which `test` holds.
    template <typename Test>
    static std::vector<int> Columns(const std::vector<std::uint32_t>& pixels, int from, int to,
                                    Test test) {
        std::vector<int> columns;
        for (int x = from; x < to; ++x) {
            if (test(pixels[kGaugeMiddleY * kWidth + x])) {
                columns.push_back(x);
            }
        }
        return columns;
    }

    static std::vector<int> Range(int from, int to) {
        std::vector<int> columns;
        for (int x = from; x < to; ++x) {
            columns.push_back(x);
        }
        return columns;
    }

private:
    test::ScopedGameFolders folders_{true};  // res/ for the real font; no save/ to read
    std::map<std::string, int> savedImages_;
    std::map<int, int> savedFonts_;
};

// Bars by hit points and speed: body, end cap, the clipped short bars ending at the hub, the
// one-pixel bar for a tiny positive value, and no bar at zero. The cap's grey columns 8..11 are
// too dim to count as bar, so a bar's far end is the cap's white column 12 (mirrored: 19 from the
// cap's left edge).
TEST_F(HudTest, BarsCoverTheirColumns) {
    const struct {
        const char* name;
        std::int32_t hp, maxHp;
        double speed, maxSpeed;
        std::vector<int> red, blue;
    } cases[] = {
        // v = 25: body 375..383 and cap at 343; the speed bar the mirror image, cap at 425.
        {"fresh boat", 50, 50, kStartMaxSpeed, kStartMaxSpeed, Range(355, 384), Range(416, 445)},
        // v = 0 raised to 1: one column next to the hub. Speed v = trunc(25 * 0.3) = 7.
        {"one hit point", 1, 100, 1.0, kStartMaxSpeed, {383}, Range(416, 423)},
        {"nothing left", 0, 50, 0.0, kStartMaxSpeed, {}, {}},
        // L capped at 250: v = 250, cap at 118.
        {"capped", 1000, 1000, 0.0, kStartMaxSpeed, Range(130, 384), {}},
        // A speed above the maximum runs past the frame: v = 50, cap mirrored at 450.
        {"overspeed", 50, 50, 2 * kStartMaxSpeed, kStartMaxSpeed, Range(355, 384), Range(416, 470)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPLStats stats;
        SetBoat(stats, c.hp, c.maxHp, c.speed, c.maxSpeed);
        const auto pixels = DrawHud(stats);
        EXPECT_EQ(Columns(pixels, 0, 400, IsRedBar), c.red);
        EXPECT_EQ(Columns(pixels, 400, 800, IsBlueBar), c.blue);
    }
}

// No hit points or no top speed at all must not divide by zero; nothing but frames is drawn,
// and the drawing state is back to plain for whatever draws next.
TEST_F(HudTest, ZeroMaximaDrawNoBarAndLeaveThePlainDrawingState) {
    CPLStats stats;
    SetBoat(stats, 5, 0, 2.0, 0.0);
    auto pixels = DrawHud(stats);
    EXPECT_TRUE(Columns(pixels, 0, 400, IsRedBar).empty());
    EXPECT_TRUE(Columns(pixels, 400, 800, IsBlueBar).empty());

    kit::DrawBox(0, 590, 10, 600, kit::GetColor(255, 255, 255));
    ASSERT_TRUE(kit::ReadBackBuffer(pixels.data()));
    EXPECT_EQ(pixels[595 * kWidth + 5] & 0xFFFFFF, 0xFFFFFFu);
}

// A whole state of the HUD and the picture it must make.
struct HudPicture {
    const char* name;
    const char* golden;
    std::int32_t hp, maxHp;
    double speed, maxSpeed;
    double distance, maxDistance, record;
    bool strongHud;  // the stronger HUD of the settings
};

constexpr HudPicture kFreshBoat = {.name = "FreshBoat",
                                   .golden = "hud_fresh",
                                   .hp = 50,
                                   .maxHp = 50,
                                   .speed = kStartMaxSpeed,
                                   .maxSpeed = kStartMaxSpeed,
                                   .distance = 2000.0,
                                   .maxDistance = 20000.0,
                                   .record = 80000.0,
                                   .strongHud = false};

// Named by its picture in the list of tests.
void PrintTo(const HudPicture& state, std::ostream* out) {
    *out << state.golden;
}

void SetState(CPLStats& stats, const HudPicture& state) {
    stats.hp = state.hp;
    stats.maxHp = state.maxHp;
    stats.speed = state.speed;
    stats.maxSpeed = state.maxSpeed;
    stats.distance = state.distance;
    stats.maxDistance = state.maxDistance;
    stats.record = state.record;
}

class HudPictureTest : public HudTest, public ::testing::WithParamInterface<HudPicture> {};

TEST_P(HudPictureTest, MatchesThePicture) {
    const HudPicture& c = GetParam();
    CPLStats stats;
    SetState(stats, c);
    g_settings.strongHud = c.strongHud;
    DrawHud(stats);
    g_settings = Settings{};
    test::ExpectMatchesGolden(c.golden);
}

INSTANTIATE_TEST_SUITE_P(
    States, HudPictureTest,
    ::testing::Values(
        kFreshBoat,
        // The same numbers and gauges on a dark band.
        HudPicture{"StrongerHudOnADarkBand", "hud_strong", 50, 50, kStartMaxSpeed, kStartMaxSpeed,
                   2000.0, 20000.0, 80000.0, true},
        HudPicture{"OneHitPoint", "hud_one_hp", 1, 100, 2.5, kStartMaxSpeed, 159.9984, 0.0, 16000.0,
                   false},
        // After a loss the statistics have clamped the speed to 0.0: no blue bar and 0.0 m/s.
        HudPicture{"AfterALoss", "hud_after_loss", 0, 50, 0.0, kStartMaxSpeed, 15999984.0,
                   15999984.0, 16000000.0, false}),
    [](const ::testing::TestParamInfo<HudPicture>& info) { return std::string(info.param.name); });

// The stronger HUD's band darkens what lies behind the numbers and gauges, down to just below the
// gauges, and nothing further down. Over the black of the pictures above a band cannot show, so
// here the HUD is drawn over white.
TEST_F(HudTest, StrongerHudBandDarkensWhatLiesBehindIt) {
    CPLStats stats;
    SetState(stats, kFreshBoat);
    const auto drawnOverWhite = [&stats](bool strong) {
        kit::ClearBackBuffer();
        kit::DrawBox(0, 0, kWidth, kHeight, kit::GetColor(255, 255, 255));
        g_settings.strongHud = strong;
        stats.Draw();
        g_settings = Settings{};
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        EXPECT_TRUE(kit::ReadBackBuffer(pixels.data()));
        return pixels;
    };
    const std::vector<std::uint32_t> plain = drawnOverWhite(false);
    const std::vector<std::uint32_t> strong = drawnOverWhite(true);
    // Away from the texts and the gauges: the corners of the band and the rows below it.
    const struct {
        int x, y;
        bool inBand;
    } cases[] = {
        {0, 0, true},    {kWidth - 1, 0, true},    {0, 139, true},    {kWidth - 1, 139, true},
        {0, 140, false}, {kWidth - 1, 140, false}, {400, 300, false}, {0, kHeight - 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const std::size_t at = static_cast<std::size_t>(c.y) * kWidth + c.x;
        EXPECT_EQ(plain[at] & 0xFFFFFF, 0xFFFFFFu);
        for (const int shift : {16, 8, 0}) {
            // Black at 120 of 255 over white leaves 135 in each channel.
            EXPECT_NEAR(Channel(strong[at], shift), c.inBand ? 135 : 255, 2);
        }
    }
}

// Saves that fail (here: there is no ./save yet) put a line in the bottom left corner, clear of
// the numbers, until they land.
TEST_F(HudTest, UnsavedRunShowsTheCornerLineUntilASaveLands) {
    CPLStats stats;
    SetState(stats, kFreshBoat);
    SaveStats(stats);
    AddObject(new CItem(9.0, 9.0, 0, 0));
    SaveItems();
    const std::vector<std::uint32_t> unsaved = DrawHud(stats);
    test::ExpectMatchesGolden("hud_unsaved");

    std::filesystem::create_directory(SaveFolder());
    SaveStats(stats);
    SaveItems();
    const std::vector<std::uint32_t> saved = DrawHud(stats);
    // The line is all in the bottom rows; above them the picture is the same without it.
    const auto split = unsaved.begin() + (kHeight - 40) * kWidth;
    EXPECT_TRUE(std::equal(unsaved.begin(), split, saved.begin()));
    const auto lit = [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; };
    EXPECT_GT(std::count_if(split, unsaved.end(), lit), 200);
    EXPECT_EQ(std::count_if(saved.begin() + (kHeight - 40) * kWidth, saved.end(), lit), 0);
}

}  // namespace
