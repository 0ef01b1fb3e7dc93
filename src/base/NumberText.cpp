#include "base/NumberText.h"

#include <cstdio>

namespace {

// Zero-padding formats by padded width 1..7; other widths are not padded.
const char* const kPaddedFormats[] = {"%01d", "%02d", "%03d", "%04d", "%05d", "%06d", "%07d"};

}  // namespace

std::string NumberToText(std::int32_t value, std::int32_t digits) {
    constexpr std::int32_t kMaxDigits = 15;
    const std::int32_t width = (digits < kMaxDigits ? digits : kMaxDigits) + (value < 0 ? 1 : 0);
    const char* format = width >= 1 && width <= 7 ? kPaddedFormats[width - 1] : "%d";
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}
