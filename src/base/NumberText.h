// Zero-padded number text, as the HUD, the pop-up numbers and the messages write numbers, and
// the distance text the HUD and the end banner show.
#pragma once
#include <cstdint>
#include <string>

// `value` in decimal, zero-padded to `digits` (at most 15; widths past 7 are not padded).
std::string NumberToText(std::int32_t value, std::int32_t digits);

// Metres, kilometres, megametres or gigametres with one to three truncated decimals.
std::string DistanceText(double d);
