// Placeholder until fonts land.
#include "assets/Fonts.h"
std::map<int, int> g_fonts;
bool LoadFonts() { return false; }
int DrawOutlinedText(int, int, kit::Color, int, double, double, const std::string&) { return -1; }
int DrawAlignedText(int, int, kit::Color, int, int, double, double, const std::string&) { return -1; }
int DrawWorldText(double, double, kit::Color, int, int, double, double, const std::string&) { return -1; }
