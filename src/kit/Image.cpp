// Placeholder until images land.
#include "kit/Image.h"
namespace kit {
int LoadImage(const std::string&) { return -1; }
int DeriveImage(int, int, int, int, int) { return -1; }
int GetImageSize(int, int*, int*) { return -1; }
int DrawImage(int, int, int, bool) { return -1; }
int DrawImageF(float, float, int, bool) { return -1; }
int DrawImageMirrored(int, int, int, bool) { return -1; }
int DrawImageCentred(float, float, double, double, int, bool, bool) { return -1; }
int DrawImageStretched(int, int, int, int, int, bool) { return -1; }
int LiveImageCount() { return 0; }
}  // namespace kit
