// Doubles to text and back, byte for byte as std::to_chars and std::from_chars do. Where the
// standard library lacks them for floating point, the C library's printf and strtod stand in; both
// are exact, so the text is the same everywhere and saves and recordings travel between builds.
#pragma once
#include <charconv>

namespace kit {

// As std::to_chars(first, last, value): the shortest text that reads back as exactly `value`.
std::to_chars_result PutShortest(char* first, char* last, double value);
// As std::to_chars(first, last, value, std::chars_format::fixed, decimals).
std::to_chars_result PutFixed(char* first, char* last, double value, int decimals);
// As std::from_chars(first, last, value): out of range leaves `value` as it was.
std::from_chars_result ReadDouble(const char* first, const char* last, double& value);

// The stand-ins themselves, built everywhere so that they are checked against the standard
// library where it has its own.
std::to_chars_result PutShortestByPrintf(char* first, char* last, double value);
std::to_chars_result PutFixedByPrintf(char* first, char* last, double value, int decimals);
std::from_chars_result ReadDoubleByStrtod(const char* first, const char* last, double& value);

}  // namespace kit
