// Fonts and text. Texts are UTF-8. A font handle of 0 or -1 draws nothing and returns -1.
#pragma once
#include <string>

#include "kit/Draw.h"

namespace kit {

// Makes a font file usable by this process. False when the file is not a usable font.
bool RegisterFontFile(const std::string& path);
// A font of the registered file at the given pixel size, anti-aliased. -1 on failure.
int CreateFont(const std::string& path, int sizePx);
// Width in pixels of the text set in the font at scale 1; -1 for an invalid font.
int GetTextWidth(int font, const std::string& text);
// Draws with the top-left corner at (x, y), stretched by scaleX/scaleY, in the blend mode and
// brightness in force. Glyphs are rendered at the scaled size, so scaled text stays crisp.
int DrawText(int x, int y, const std::string& text, Color color, int font, double scaleX,
             double scaleY);

// Number of rendered texts kept for reuse (for memory checks in tests).
int CachedTextCount();

}  // namespace kit
