// The game's font in four sizes and the text helpers built on it.
#pragma once
#include <map>
#include <string>

#include "kit/Draw.h"

// Font id (0..3: 18, 32, 50 and 10 px) to font handle; an id never created reads as 0.
extern std::map<int, int> g_fonts;

bool LoadFonts();
// Four dark copies at the diagonal neighbours (colour / 3 per channel), then the text.
int DrawOutlinedText(int x, int y, kit::Color colour, int font, double scaleX, double scaleY,
                     const std::string& text);
// align < 0 left, 0 centred, > 0 right; y is about the line's vertical centre.
int DrawAlignedText(int x, int y, kit::Color colour, int font, int align, double scaleX,
                    double scaleY, const std::string& text);
