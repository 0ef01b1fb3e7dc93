// The diagnostic log. It is off: lines go nowhere unless ROWCRAFT_LOG is set in the
// environment, in which case they go to stderr.
#pragma once
#include <string>

namespace kit {

void LogLine(const std::string& line);

}  // namespace kit
