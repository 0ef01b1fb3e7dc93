// Placeholder until text lands.
#include "kit/Text.h"
namespace kit {
bool RegisterFontFile(const std::string&) { return false; }
int CreateFont(const std::string&, int) { return -1; }
int GetTextWidth(int, const std::string&) { return -1; }
int DrawText(int, int, const std::string&, Color, int, double, double) { return -1; }
}  // namespace kit
