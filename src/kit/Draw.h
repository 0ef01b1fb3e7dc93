// Drawing state and primitives in back-buffer pixels. Blend mode, opacity, brightness,
// sampling and the clip rectangle stay in force until changed.
#pragma once
#include <cstdint>

namespace kit {

using Color = std::uint32_t;  // 0x00RRGGBB

Color GetColor(int r, int g, int b);
void GetColorRGB(Color color, int* r, int* g, int* b);

enum class Blend { None, Alpha };
// Alpha blending multiplies everything drawn afterwards by opacity/255 (0..255).
void SetBlend(Blend mode, int opacity);
// Channel factors 0..255 multiplied into every drawn pixel: images, boxes and text.
void SetBrightness(int r, int g, int b);
enum class Sampling { Nearest, Bilinear };
void SetSampling(Sampling sampling);
// Only pixels with x1 <= x < x2 and y1 <= y < y2 change until ResetClip.
void SetClip(int x1, int y1, int x2, int y2);
void ResetClip();

// Benchmarks only: draws are checked and prepared as usual, but nothing reaches the back
// buffer, so what is measured is the game's own cost of drawing rather than the software
// rasteriser's.
void SetDrawingDiscarded(bool discarded);

// Filled box covering x1 <= x < x2, y1 <= y < y2.
int DrawBox(int x1, int y1, int x2, int y2, Color color);

}  // namespace kit
