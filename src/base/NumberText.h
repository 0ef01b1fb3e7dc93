// Zero-padded number text, as the HUD, the pop-up numbers and the messages write numbers.
#pragma once
#include <cstdint>
#include <string>

// `value` in decimal, zero-padded to `digits` (at most 15; widths past 7 are not padded).
std::string NumberToText(std::int32_t value, std::int32_t digits);
