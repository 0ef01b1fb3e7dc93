// World coordinates: pixels, x right (the boat's way), y down; 16 pixels make a metre.
#pragma once

#include "kit/Draw.h"

// The world point at the centre of the screen: where the player listens from.
double CameraCentreX();
double CameraCentreY();
// A filled box between two world points, floored to screen pixels.
void DrawWorldBox(double x1, double y1, double x2, double y2, kit::Color colour);

// True when a sprite centred on world point (x, y) may show on screen. The margin is wider than
// any of the game's sprites at the scale they are drawn, so an early return on false never
// changes the picture.
bool MayShowOnScreen(double x, double y);
// How far beyond the screen's edges a sprite's centre may lie and still show.
constexpr double kSpriteReach = 256.0;
