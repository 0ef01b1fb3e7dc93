#include "screen/Hud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "assets/Fonts.h"
#include "assets/Images.h"
#include "base/Frame.h"
#include "base/NumberText.h"
#include "base/Saturate.h"
#include "base/Units.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/Settings.h"

namespace {

constexpr int kGaugeTop = 100;
constexpr int kGaugeBottom = 132;
constexpr int kHubHalf = 16;
constexpr int kPiece = 32;
constexpr int kLengthCap = 250;
constexpr int kNumbersY = 92;
constexpr int kTopMargin = 10;
constexpr int kBottomLineRise = 20;

constexpr int kFrameOpacity = 90;
constexpr int kBarOpacity = 220;
constexpr int kTextOpacity = 200;

void DrawTopTexts(const CPLStats& stats, int half) {
    const int right = g_screenWidth - kTopMargin;
    const kit::Color white = kit::GetColor(255, 255, 255);
    DrawAlignedText(half, 40, white, g_fonts[1], 0, 1.0, 1.0, DistanceText(stats.distance));
    DrawAlignedText(right, 20, white, g_fonts[0], 1, 1.0, 1.0,
                    "Max:  " + DistanceText(stats.maxDistance));
    DrawAlignedText(right, 40, white, g_fonts[0], 1, 1.0, 1.0,
                    "Record:  " + DistanceText(stats.record));
}

// While this run is not being saved, a line in the bottom left corner, away from the numbers,
// says so.
void DrawUnsavedLine() {
    const std::string text = UnsavedText();
    if (!text.empty()) {
        DrawAlignedText(kTopMargin, g_screenHeight - kBottomLineRise, kit::GetColor(255, 190, 120),
                        g_fonts[0], -1, 1.0, 1.0, text);
    }
}

// The left frame grows from the hub towards smaller x.
void DrawHpFrame(int half, int length) {
    kit::SetBlend(kit::Blend::Alpha, kFrameOpacity);
    kit::DrawImage(half - kHubHalf, kGaugeTop, GetImage("gauge_out_rot"), true);
    kit::DrawImageStretched(half - length, kGaugeTop, half - kHubHalf, kGaugeBottom,
                            GetImage("gauge_out_mid"), true);
    kit::DrawImage(half - length - kPiece, kGaugeTop, GetImage("gauge_out_end"), true);
}

void DrawHpBar(int half, int bar) {
    kit::SetBlend(kit::Blend::Alpha, kBarOpacity);
    kit::SetBrightness(220, 90, 90);
    const int endCapX = half - bar - kPiece;
    if (bar > kHubHalf) {
        kit::DrawImageStretched(half - bar, kGaugeTop, half - kHubHalf, kGaugeBottom,
                                GetImage("gauge_val_mid"), true);
        kit::DrawImage(endCapX, kGaugeTop, GetImage("gauge_val_end"), true);
    } else if (bar >= 1) {
        // A short bar is only the end cap's last columns, ending at the hub.
        kit::SetClip(half - bar - kHubHalf, kGaugeTop, half - kHubHalf, kGaugeBottom);
        kit::DrawImage(endCapX, kGaugeTop, GetImage("gauge_val_end"), true);
        kit::ResetClip();
    }
}

// Hit-point length; a boat without hit points (maxHp 0) gets a frame but no bar.
int HpBarLength(std::int32_t hp, std::int32_t maxHp, int length) {
    if (maxHp == 0) {
        return 0;
    }
    // 64 bits, so that huge hit points cannot overflow the product.
    int bar = static_cast<int>(static_cast<std::int64_t>(hp) * length / maxHp);
    if (bar <= 0 && hp > 0) {
        bar = 1;
    }
    return bar;
}

void DrawHpGauge(const CPLStats& stats, int half) {
    const int length = std::min(stats.maxHp / 2, kLengthCap);
    DrawHpFrame(half, length);
    DrawHpBar(half, HpBarLength(stats.hp, stats.maxHp, length));
    kit::SetBlend(kit::Blend::Alpha, kTextOpacity);
    kit::SetBrightness(255, 255, 255);
    DrawAlignedText(half - kHubHalf, kNumbersY, kit::GetColor(255, 200, 200), g_fonts[0], 1, 1.0,
                    1.0, NumberToText(stats.hp, 1) + " / " + NumberToText(stats.maxHp, 1) + " HP");
}

// The right gauge is the left one mirrored: every piece flipped, growing towards larger x.
void DrawSpeedFrame(int half, int length) {
    kit::SetBlend(kit::Blend::Alpha, kFrameOpacity);
    kit::SetBrightness(255, 255, 255);
    kit::DrawImageMirrored(half - kHubHalf, kGaugeTop, GetImage("gauge_out_rot"), true);
    if (length > kHubHalf) {
        kit::DrawImageStretched(half + kHubHalf, kGaugeTop, half + length, kGaugeBottom,
                                GetImage("gauge_out_mid"), true);
        kit::DrawImageMirrored(half + length, kGaugeTop, GetImage("gauge_out_end"), true);
    } else {
        kit::SetClip(half + kHubHalf, kGaugeTop, half + length + kPiece, kGaugeBottom);
        kit::DrawImageMirrored(half + length, kGaugeTop, GetImage("gauge_out_end"), true);
        kit::ResetClip();
    }
}

void DrawSpeedBar(int half, int bar) {
    kit::SetBlend(kit::Blend::Alpha, kBarOpacity);
    kit::SetBrightness(90, 160, 250);
    if (bar > kHubHalf) {
        kit::DrawImageStretched(half + kHubHalf, kGaugeTop, half + bar, kGaugeBottom,
                                GetImage("gauge_val_mid"), true);
        kit::DrawImageMirrored(half + bar, kGaugeTop, GetImage("gauge_val_end"), true);
    } else if (bar >= 1) {
        kit::SetClip(half + kHubHalf, kGaugeTop, half + kHubHalf + bar, kGaugeBottom);
        kit::DrawImageMirrored(half + bar, kGaugeTop, GetImage("gauge_val_end"), true);
        kit::ResetClip();
    }
}

// The speed bar is not held to the frame: a speed above the maximum runs past its end.
int SpeedBarLength(double speed, double maxSpeed, int length) {
    if (maxSpeed == 0.0) {
        return 0;
    }
    int bar = TruncToInt(length * speed / maxSpeed);
    if (bar <= 0 && speed > 0.0) {
        bar = 1;
    }
    // Past the screen's width the bar shows nothing more, and the pixel sums stay in range.
    return std::min(bar, g_screenWidth);
}

std::string SpeedText(double speed) {
    const double metresPerSecond = speed * 60.0 * kMetresPerPixel;
    return NumberToText(TruncToInt(std::floor(metresPerSecond)), 1) + "." +
           NumberToText(TruncToInt(std::floor(metresPerSecond * 10.0)) % 10, 1) + " m/s";
}

void DrawSpeedGauge(const CPLStats& stats, int half) {
    // 7.5 pixels per metre per second of the top speed.
    const int length =
        std::min(TruncToInt(stats.maxSpeed * 60.0 * kMetresPerPixel * 4.0 * 0.5), kLengthCap);
    DrawSpeedFrame(half, length);
    DrawSpeedBar(half, SpeedBarLength(stats.speed, stats.maxSpeed, length));
    kit::SetBlend(kit::Blend::Alpha, kTextOpacity);
    kit::SetBrightness(255, 255, 255);
    DrawAlignedText(half + kHubHalf, kNumbersY, kit::GetColor(200, 200, 255), g_fonts[0], -1, 1.0,
                    1.0, SpeedText(stats.speed));
}

// Asked for in the settings: the numbers and gauges stand on a dark band instead of the sky.
void DrawStrongBand() {
    constexpr int kBandBottom = kGaugeBottom + 8;
    constexpr int kBandOpacity = 120;
    kit::SetBlend(kit::Blend::Alpha, kBandOpacity);
    kit::DrawBox(0, 0, g_screenWidth, kBandBottom, kit::GetColor(0, 0, 0));
    kit::SetBlend(kit::Blend::None, 255);
}

}  // namespace

void DrawHud(const CPLStats& stats) {
    const int half = g_screenWidth / 2;
    if (g_settings.strongHud) {
        DrawStrongBand();
    }
    DrawTopTexts(stats, half);
    DrawUnsavedLine();
    DrawHpGauge(stats, half);
    DrawSpeedGauge(stats, half);
    kit::SetBrightness(255, 255, 255);
    kit::SetBlend(kit::Blend::None, 255);
}
