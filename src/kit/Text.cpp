// Placeholder until text lands.
#include "kit/Text.h"
#include "kit/Renderer.h"
namespace kit {
namespace detail {
void StartText() {}
void StopText() {}
void AgeTextCache() {}
}  // namespace detail
bool RegisterFontFile(const std::string&) { return false; }
int CreateFont(const std::string&, int) { return -1; }
int GetTextWidth(int, const std::string&) { return -1; }
int DrawText(int, int, const std::string&, Color, int, double, double) { return -1; }
}  // namespace kit
