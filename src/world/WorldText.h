// Text drawn at a position on the sea rather than on the screen.
#pragma once
#include <string>

#include "kit/Draw.h"

// DrawAlignedText at world (x, y), through the camera, truncated towards zero.
int DrawWorldText(double x, double y, kit::Color colour, int font, int align, double scaleX,
                  double scaleY, const std::string& text);
