// Placeholder until the log lands.
#include "kit/Log.h"
namespace kit {
void LogLine(const std::string&) {}
}  // namespace kit
