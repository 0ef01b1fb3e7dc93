// World distances are in pixels; the player reads metres.
#pragma once

constexpr double kPixelsPerMetre = 16.0;
constexpr double kMetresPerPixel = 1.0 / kPixelsPerMetre;  // exact: a power of two
