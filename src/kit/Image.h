// Images behind int handles. -1 is a failed load or cut; 0 names no image. Drawing or sizing
// either draws nothing and returns -1. `transparent` draws with the image's alpha channel.
#pragma once
#include <string>

namespace kit {

// Decodes a PNG (alpha kept). -1 when the file cannot be read or decoded.
int LoadImage(const std::string& path);
// A handle that draws the rectangle (x, y, w, h) of src, clipped at src's right and bottom
// edges. -1 for a negative corner, a corner outside src, or an invalid src (0 and -1 too).
int DeriveImage(int x, int y, int w, int h, int src);
int GetImageSize(int image, int* w, int* h);

int DrawImage(int x, int y, int image, bool transparent);
int DrawImageF(float x, float y, int image, bool transparent);
int DrawImageMirrored(int x, int y, int image, bool transparent);
// The image's centre lands on (x, y); angle in radians.
int DrawImageCentred(float x, float y, double scale, double angle, int image, bool transparent,
                     bool mirrored);
// Stretched to fill x1 <= x < x2, y1 <= y < y2.
int DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent);

// Number of live image handles (for leak checks in tests).
int LiveImageCount();

}  // namespace kit
