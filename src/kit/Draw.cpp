// Placeholder until drawing lands.
#include "kit/Draw.h"
namespace kit {
Color GetColor(int r, int g, int b) { return (Color(r & 255) << 16) | (Color(g & 255) << 8) | Color(b & 255); }
void GetColorRGB(Color c, int* r, int* g, int* b) { *r = (c >> 16) & 255; *g = (c >> 8) & 255; *b = c & 255; }
void SetBlend(Blend, int) {}
void SetBrightness(int, int, int) {}
void SetSampling(Sampling) {}
void SetClip(int, int, int, int) {}
void ResetClip() {}
int DrawBox(int, int, int, int, Color) { return 0; }
}  // namespace kit
