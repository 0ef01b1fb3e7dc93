// Reporting a failure the game survives, and zero-padded number text.
#pragma once
#include <cstdint>
#include <string>

// Error sound, then a modal error box; the caller carries on.
void ReportError(const std::string& message);
std::string NumberToText(std::int32_t value, std::int32_t digits);
