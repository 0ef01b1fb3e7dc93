// Internal to the kit: the renderer every draw goes through and the drawing state in force.
#pragma once
#include <SDL.h>

#include "kit/Draw.h"

namespace kit::detail {

// Null before Init and after Shutdown.
SDL_Renderer* GetRenderer();
// Null in headless runs.
SDL_Window* GetWindow();
// The window's back buffer and the picture it presented last; null in headless runs.
SDL_Texture* GetBackBuffer();
SDL_Texture* GetLastPicture();

struct DrawState {
    Blend blend = Blend::None;
    int opacity = 255;
    int red = 255;
    int green = 255;
    int blue = 255;
    Sampling sampling = Sampling::Nearest;
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
    // An empty clip rectangle lets nothing through; SDL would read it as no clipping.
    bool ShutOut() const { return discarded || (clipped && (clip.w <= 0 || clip.h <= 0)); }
    bool discarded = false;
};
const DrawState& CurrentDrawState();
void ResetDrawState();
// Switching the render target drops SDL's clip rectangle; this puts ours back.
void ApplyClip();
// Colour mod (brightness), alpha mod (opacity), blend mode and scale mode for one draw.
// `transparent` false draws the texture's pixels as they are, alpha ignored.
void PrepareTexture(SDL_Texture* texture, bool transparent);

// True for SDL video drivers that show nothing: "dummy", "offscreen", "evdev".
bool IsHeadlessDriver(const char* driver);
// True when SDL_VIDEODRIVER asks for one of them.
bool HeadlessDriverRequested();

// Lifetime hooks of the image and text stores, driven by Init, Present and Shutdown.
void ReleaseImages();
void StartText();
void StopText();
void AgeTextCache();

}  // namespace kit::detail
