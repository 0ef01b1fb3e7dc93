// Number conversions that hold out-of-range values at the ends of the range instead of wrapping
// or invoking undefined behaviour: save files and long runs can produce any number.
#pragma once
#include <cstdint>

// floor(value), held at the int32 range; NaN reads 0.
std::int32_t FloorToInt(double value);
// Truncation towards zero, held at the int32 range; NaN reads 0.
std::int32_t TruncToInt(double value);
// Truncation towards zero for a position on screen; far-off positions are held within ±2^30 so
// that offsets added later (outlines, alignment) cannot overflow. Nothing out there is visible.
int TruncateToScreen(double value);
// a + b and a - b, held at the int32 range.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b);
std::int32_t SaturatingSub(std::int32_t a, std::int32_t b);
