/*
 * Loads one font file at four sizes and draws outlined, aligned text with it. LoadFonts fills
 * g_fonts and returns false when no file is found or registered, leaving the map untouched.
 * DrawAlignedText only works out the offset and hands over to DrawOutlinedText; both take a font
 * handle out of g_fonts, not an id.
 */
#include "assets/Fonts.h"

#include <iterator>

#include "base/Folders.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Text.h"

std::map<int, int> g_fonts;

namespace {

// Pixel sizes of the font ids 0..3.
constexpr int kFontSizes[] = {18, 32, 50, 10};

// The first TrueType or OpenType file of the font folder, or "" when there is none.
std::string FindFontFile() {
    for (const kit::FolderEntry& entry : kit::ListFolder(ResPath("font"), "*")) {
        if (!entry.isFolder &&
            (kit::WildcardMatch("*.otf", entry.name) || kit::WildcardMatch("*.ttf", entry.name))) {
            return ResPath("font/" + entry.name);
        }
    }
    return {};
}

}  // namespace

bool LoadFonts() {
    const std::string path = FindFontFile();
    if (path.empty() || !kit::RegisterFontFile(path)) {
        kit::LogLine("フォント読み込み失敗");
        return false;
    }
    for (int id = 0; id < static_cast<int>(std::size(kFontSizes)); ++id) {
        g_fonts[id] = kit::CreateFont(path, kFontSizes[id]);
    }
    return true;
}

int DrawOutlinedText(int x, int y, kit::Color colour, int font, double scaleX, double scaleY,
                     const std::string& text) {
    int r = 0, g = 0, b = 0;
    kit::GetColorRGB(colour, &r, &g, &b);
    // Whole-number division: a colour of 255, 230, 120 gets an outline of 85, 76, 40.
    const kit::Color outline = kit::GetColor(r / 3, g / 3, b / 3);
    constexpr int kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& corner : kCorners) {
        kit::DrawText(x + corner[0], y + corner[1], text, outline, font, scaleX, scaleY);
    }
    // Drawn last so that it covers the middle of the four dark copies.
    return kit::DrawText(x, y, text, colour, font, scaleX, scaleY);
}

int DrawAlignedText(int x, int y, kit::Color colour, int font, int align, double scaleX,
                    double scaleY, const std::string& text) {
    const double width = kit::GetTextWidth(font, text) * scaleX;
    // Half the width of "AA" stands in for half the line's height: if it measures 20 pixels, a
    // scaleY of 1.5 lifts the text by 15.
    const int rise = static_cast<int>(kit::GetTextWidth(font, "AA") * scaleY * 0.5);
    int shift = 0;
    if (align > 0) {
        shift = static_cast<int>(width);
    } else if (align == 0) {
        shift = static_cast<int>(width * 0.5);
    }
    return DrawOutlinedText(x - shift, y - rise, colour, font, scaleX, scaleY, text);
}
