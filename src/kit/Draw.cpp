// Drawing state and filled boxes.
#include "kit/Draw.h"

#include <algorithm>

#include "kit/Renderer.h"

namespace kit {

namespace {

detail::DrawState g_state;

int Clamp255(int value) {
    return std::clamp(value, 0, 255);
}

// Brightness scales a channel the way SDL's colour mod scales texture pixels.
Uint8 Brighten(int channel, int factor) {
    return Uint8(channel * factor / 255);
}

}  // namespace

namespace detail {

const DrawState& CurrentDrawState() {
    return g_state;
}

void ResetDrawState() {
    g_state = DrawState{};
    ApplyClip();
}

void ApplyClip() {
    SDL_Renderer* renderer = GetRenderer();
    if (renderer != nullptr) {
        SDL_RenderSetClipRect(renderer, g_state.clipped ? &g_state.clip : nullptr);
    }
}

void PrepareTexture(SDL_Texture* texture, bool transparent) {
    SDL_SetTextureColorMod(texture, Uint8(g_state.red), Uint8(g_state.green), Uint8(g_state.blue));
    bool blending = g_state.blend == Blend::Alpha;
    SDL_SetTextureAlphaMod(texture, Uint8(blending ? g_state.opacity : 255));
    SDL_SetTextureBlendMode(texture,
                            transparent || blending ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, g_state.sampling == Sampling::Bilinear ? SDL_ScaleModeLinear
                                                                            : SDL_ScaleModeNearest);
}

}  // namespace detail

Color GetColor(int r, int g, int b) {
    return (Color(Clamp255(r)) << 16) | (Color(Clamp255(g)) << 8) | Color(Clamp255(b));
}

void GetColorRGB(Color color, int* r, int* g, int* b) {
    *r = int((color >> 16) & 255);
    *g = int((color >> 8) & 255);
    *b = int(color & 255);
}

void SetBlend(Blend mode, int opacity) {
    g_state.blend = mode;
    g_state.opacity = Clamp255(opacity);
}

void SetBrightness(int r, int g, int b) {
    g_state.red = Clamp255(r);
    g_state.green = Clamp255(g);
    g_state.blue = Clamp255(b);
}

void SetSampling(Sampling sampling) {
    g_state.sampling = sampling;
}

void SetClip(int x1, int y1, int x2, int y2) {
    g_state.clipped = true;
    g_state.clip = SDL_Rect{x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
    detail::ApplyClip();
}

void SetDrawingDiscarded(bool discarded) {
    g_state.discarded = discarded;
}

void ResetClip() {
    g_state.clipped = false;
    detail::ApplyClip();
}

int DrawBox(int x1, int y1, int x2, int y2, Color color) {
    SDL_Renderer* renderer = detail::GetRenderer();
    if (renderer == nullptr) {
        return -1;
    }
    if (x2 <= x1 || y2 <= y1 || g_state.ShutOut()) {
        return 0;
    }
    int r = 0;
    int g = 0;
    int b = 0;
    GetColorRGB(color, &r, &g, &b);
    bool blending = g_state.blend == Blend::Alpha;
    SDL_SetRenderDrawBlendMode(renderer, blending ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Brighten(r, g_state.red), Brighten(g, g_state.green),
                           Brighten(b, g_state.blue), Uint8(blending ? g_state.opacity : 255));
    SDL_Rect box{x1, y1, x2 - x1, y2 - y1};
    return SDL_RenderFillRect(renderer, &box) == 0 ? 0 : -1;
}

}  // namespace kit
