#include "kit/Letterbox.h"

namespace kit {

ScreenRect Letterbox(int areaW, int areaH, int pictureW, int pictureH) {
    if (areaW <= 0 || areaH <= 0 || pictureW <= 0 || pictureH <= 0) {
        return {};
    }
    ScreenRect rect;
    // Shapes compared exactly (cross products, no division), so a screen of the picture's own
    // shape gets no bars at all.
    const long long wide = static_cast<long long>(areaW) * pictureH;
    const long long tall = static_cast<long long>(areaH) * pictureW;
    if (wide >= tall) {
        // Wider than the picture: bars left and right.
        rect.h = areaH;
        rect.w = static_cast<int>(static_cast<long long>(areaH) * pictureW / pictureH);
    } else {
        rect.w = areaW;
        rect.h = static_cast<int>(static_cast<long long>(areaW) * pictureH / pictureW);
    }
    rect.x = (areaW - rect.w) / 2;
    rect.y = (areaH - rect.h) / 2;
    return rect;
}

}  // namespace kit
