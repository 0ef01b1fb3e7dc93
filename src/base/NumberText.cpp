#include "base/NumberText.h"

#include <cmath>
#include <cstdio>

#include "base/Saturate.h"
#include "base/Units.h"

namespace {

// Zero-padding formats by padded width 1..7; other widths are not padded.
const char* const kPaddedFormats[] = {"%01d", "%02d", "%03d", "%04d", "%05d", "%06d", "%07d"};

// A distance as whole part, truncated fraction (never carried up) and unit. The values are
// floored in doubles first and only then made integers, so the remainder keeps the dividend's
// sign.
struct DistanceParts {
    std::int32_t whole;
    std::int32_t fraction;
    int decimals;
    const char* unit;
};

DistanceParts Parts(double whole, double fractionDigits, int modulus, int decimals,
                    const char* unit) {
    return {TruncToInt(std::floor(whole)), TruncToInt(std::floor(fractionDigits)) % modulus,
            decimals, unit};
}

// Kilometres of a million or more: megametres, then gigametres with no larger unit.
DistanceParts SplitLongDistance(double kilometres) {
    const double q = kilometres;
    if (q < 10000.0) {
        return Parts(q / 1000.0, q, 1000, 3, " Mm");
    }
    if (q < 100000.0) {
        return Parts(q / 1000.0, q / 10.0, 100, 2, " Mm");
    }
    if (q < 1000000.0) {
        return Parts(q / 1000.0, q / 100.0, 10, 1, " Mm");
    }
    const double g = q / 1000.0;
    return Parts(g / 1000.0, g, 1000, 3, " Gm");
}

DistanceParts SplitDistance(double m) {
    if (m < 10.0) {
        return Parts(m, m * 1000.0, 1000, 3, " m");
    }
    if (m < 100.0) {
        return Parts(m, m * 100.0, 100, 2, " m");
    }
    if (m < 1000.0) {
        return Parts(m, m * 10.0, 10, 1, " m");
    }
    if (m < 10000.0) {
        return Parts(m / 1000.0, m, 1000, 3, " km");
    }
    if (m < 100000.0) {
        return Parts(m / 1000.0, m / 10.0, 100, 2, " km");
    }
    if (m < 1000000.0) {
        return Parts(m / 1000.0, m / 100.0, 10, 1, " km");
    }
    return SplitLongDistance(m / 1000.0);
}

}  // namespace

std::string NumberToText(std::int32_t value, std::int32_t digits) {
    constexpr std::int32_t kMaxDigits = 15;
    const std::int32_t width = (digits < kMaxDigits ? digits : kMaxDigits) + (value < 0 ? 1 : 0);
    const char* format = width >= 1 && width <= 7 ? kPaddedFormats[width - 1] : "%d";
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

std::string DistanceText(double d) {
    const DistanceParts parts = SplitDistance(d * kMetresPerPixel);
    return NumberToText(parts.whole, 1) + "." + NumberToText(parts.fraction, parts.decimals) +
           parts.unit;
}
