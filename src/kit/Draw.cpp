// Drawing state and filled boxes.
#include "kit/Draw.h"

#include <algorithm>

#include "kit/KitState.h"
#include "kit/Renderer.h"

namespace kit {

namespace {

int Clamp255(int value) {
    return std::clamp(value, 0, 255);
}

// Brightness scales a channel the way SDL's colour mod scales texture pixels.
Uint8 Brighten(int channel, int factor) {
    // Factor 255 leaves a channel unchanged and 0 blacks it out; channel 200 at factor 128 gives
    // 25600 / 255 = 100.
    return Uint8(channel * factor / 255);
}

}  // namespace

namespace detail {

const DrawState& CurrentDrawState() {
    return detail::g_kit.draw;
}

// The renderer holds its own copy of the clip, so the cleared state must be pushed to it or the
// old rectangle would stay in force.
void ResetDrawState() {
    detail::g_kit.draw = DrawState{};
    ApplyClip();
}

void ApplyClip() {
    SDL_Renderer* renderer = GetRenderer();
    // Without a renderer the clip is merely kept in the state. A null rectangle is how SDL turns
    // clipping off.
    if (renderer != nullptr) {
        SDL_RenderSetClipRect(renderer,
                              detail::g_kit.draw.clipped ? &detail::g_kit.draw.clip : nullptr);
    }
}

void PrepareTexture(SDL_Texture* texture, bool transparent) {
    // SDL stores colour, alpha, blend and scale settings on each texture, so a texture keeps its
    // previous ones until this runs for it again.
    SDL_SetTextureColorMod(texture, Uint8(detail::g_kit.draw.red), Uint8(detail::g_kit.draw.green),
                           Uint8(detail::g_kit.draw.blue));
    bool blending = detail::g_kit.draw.blend == Blend::Alpha;
    // Outside Alpha mode the opacity is ignored, yet a transparent texture still blends by its own
    // alpha.
    SDL_SetTextureAlphaMod(texture, Uint8(blending ? detail::g_kit.draw.opacity : 255));
    SDL_SetTextureBlendMode(texture,
                            transparent || blending ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, detail::g_kit.draw.sampling == Sampling::Bilinear
                                         ? SDL_ScaleModeLinear
                                         : SDL_ScaleModeNearest);
}

}  // namespace detail

Color GetColor(int r, int g, int b) {
    // Clamped before shifting, as a larger value would spill into the neighbouring channel:
    // GetColor(300, 0, -5) gives 0xFF0000.
    return (Color(Clamp255(r)) << 16) | (Color(Clamp255(g)) << 8) | Color(Clamp255(b));
}

void GetColorRGB(Color color, int* r, int* g, int* b) {
    *r = int((color >> 16) & 255);
    *g = int((color >> 8) & 255);
    *b = int(color & 255);
}

void SetBlend(Blend mode, int opacity) {
    detail::g_kit.draw.blend = mode;
    detail::g_kit.draw.opacity = Clamp255(opacity);
}

void SetBrightness(int r, int g, int b) {
    detail::g_kit.draw.red = Clamp255(r);
    detail::g_kit.draw.green = Clamp255(g);
    detail::g_kit.draw.blue = Clamp255(b);
}

void SetSampling(Sampling sampling) {
    detail::g_kit.draw.sampling = sampling;
}

void SetClip(int x1, int y1, int x2, int y2) {
    detail::g_kit.draw.clipped = true;
    // SDL wants a size, not a second corner; reversed corners give size 0 instead of a negative
    // one.
    detail::g_kit.draw.clip = SDL_Rect{x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
    detail::ApplyClip();
}

void SetDrawingDiscarded(bool discarded) {
    detail::g_kit.draw.discarded = discarded;
}

void ResetClip() {
    detail::g_kit.draw.clipped = false;
    detail::ApplyClip();
}

int DrawBox(int x1, int y1, int x2, int y2, Color color) {
    SDL_Renderer* renderer = detail::GetRenderer();
    if (renderer == nullptr) {
        return -1;
    }
    // An empty or reversed box, or ShutOut(), counts as success; -1 is kept for no renderer or a
    // failed fill.
    if (x2 <= x1 || y2 <= y1 || detail::g_kit.draw.ShutOut()) {
        return 0;
    }
    int r = 0;
    int g = 0;
    int b = 0;
    GetColorRGB(color, &r, &g, &b);
    bool blending = detail::g_kit.draw.blend == Blend::Alpha;
    SDL_SetRenderDrawBlendMode(renderer, blending ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    // SDL's texture colour mod does not touch fills, so brightness is multiplied into the colour
    // here.
    SDL_SetRenderDrawColor(
        renderer, Brighten(r, detail::g_kit.draw.red), Brighten(g, detail::g_kit.draw.green),
        Brighten(b, detail::g_kit.draw.blue), Uint8(blending ? detail::g_kit.draw.opacity : 255));
    SDL_Rect box{x1, y1, x2 - x1, y2 - y1};
    return SDL_RenderFillRect(renderer, &box) == 0 ? 0 : -1;
}

}  // namespace kit
