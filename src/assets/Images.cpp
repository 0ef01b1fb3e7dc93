/*
 * Keeps images and backgrounds in two maps from name to handle, filled from their folders and read
 * through one lookup. DeriveImages must run after LoadImages, because it finds the gauge sheet in
 * the map that LoadImages fills and puts the cut pieces back into it.
 */
#include "assets/Images.h"

#include "base/FileList.h"
#include "base/Folders.h"
#include "kit/Image.h"

std::map<std::string, int> g_images;
std::map<std::string, int> g_backgrounds;

namespace {

// A later file with the same key wins; the earlier image stays loaded but unreferenced.
void LoadFolder(const std::string& folder, std::map<std::string, int>& into) {
    CFileList list;
    list.Scan(folder, "*.png");
    // The end is tested after each Next, so the path returned when the list runs out is never
    // loaded.
    for (std::string path = list.Next(); !list.atEnd; path = list.Next()) {
        const int image = kit::LoadImage(path);
        // A failed load adds no entry and leaves an earlier image under that key in place.
        if (image != -1) {
            into[FileKey(path)] = image;
        }
    }
}

struct DerivedPiece {
    const char* source;
    const char* name;
    int x, y, w, h;
};

// The gauge sheet is 96 x 64: outline pieces on top, value pieces below.
constexpr DerivedPiece kDerivedPieces[] = {
    {"gauge", "gauge_out_end", 0, 0, 32, 32},   {"gauge", "gauge_out_mid", 32, 0, 32, 32},
    {"gauge", "gauge_out_rot", 64, 0, 32, 32},  {"gauge", "gauge_val_end", 0, 32, 32, 32},
    {"gauge", "gauge_val_mid", 32, 32, 32, 32},
};

int Lookup(std::map<std::string, int>& in, const std::string& name) {
    // An unknown name is inserted with handle 0, so a lookup can grow the map; a known one keeps
    // its handle.
    return in.try_emplace(name, 0).first->second;
}

}  // namespace

bool LoadImages() {
    LoadFolder(ResPath("gui"), g_images);
    return true;
}

bool LoadBackgrounds() {
    LoadFolder(ResPath("bg"), g_backgrounds);
    return true;
}

void DeriveImages() {
    for (const DerivedPiece& piece : kDerivedPieces) {
        const int source = GetImage(piece.source);
        g_images[piece.name] = kit::DeriveImage(piece.x, piece.y, piece.w, piece.h, source);
    }
}

int GetImage(const std::string& name) {
    return Lookup(g_images, name);
}

int GetBackground(const std::string& name) {
    return Lookup(g_backgrounds, name);
}
