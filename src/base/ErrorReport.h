// Reporting a failure the game survives.
#pragma once
#include <string>

// Error sound, then a modal error box; the caller carries on.
void ReportError(const std::string& message);
