// Where a picture goes on a screen of another shape: as large as fits, its own shape kept,
// centred, the rest left black.
#pragma once

namespace kit {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The rectangle of an area `areaW` x `areaH` that a `pictureW` x `pictureH` picture fills when
// scaled to its largest size without changing its shape. Empty for an empty area or picture.
ScreenRect Letterbox(int areaW, int areaH, int pictureW, int pictureH);

}  // namespace kit
