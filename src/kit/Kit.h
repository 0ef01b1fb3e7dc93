// The platform layer's lifetime: window (or headless back buffer), message pump, presenting.
// Everything the game draws goes into an 800 x 600 back buffer; a windowed run stretches it
// to the window's client area when presenting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

struct Config {
    std::string title = "rowcraft Ver0.92";
    std::string appId = "rowcraft";
    int width = 800;
    int height = 600;
    // Headless: no window, no audio device, a software renderer on a memory surface.
    // Tests use it; so does a run with SDL_VIDEODRIVER set to a headless driver.
    bool headless = false;
    // The window icon as PNG bytes; none when null.
    const unsigned char* iconPng = nullptr;
    std::size_t iconPngSize = 0;
};

// Starts video (or the headless back buffer), input and the mixer. False when no display can
// be used; the caller reports that. Audio never makes this fail.
bool Init(const Config& config);
void Shutdown();
bool IsInitialised();
bool IsHeadless();

// Handles pending window and system events. Returns -1 once the window has been closed or the
// process has been asked to quit (SIGINT/SIGTERM), 0 otherwise.
int ProcessMessages();
// True while the game window has the input focus. Headless runs are always active unless a test
// says otherwise.
bool IsWindowActive();
void SetWindowActiveForTest(bool active);

// Shows the back buffer (stretched to the window) and clears the back buffer to black.
void Present();
void ClearBackBuffer();

// Reads the back buffer: 0xAARRGGBB, row-major, width x height. Works in both modes.
bool ReadBackBuffer(std::uint32_t* pixels);
// Writes an RGBA pixel array as a PNG (used for screenshots and test images).
bool WritePng(const std::string& path, const std::uint32_t* argb, int width, int height);
// Reads a PNG into 0xAARRGGBB pixels; false when the file cannot be read or decoded.
bool ReadPng(const std::string& path, std::uint32_t** argb, int* width, int* height);
void FreePixels(std::uint32_t* argb);

}  // namespace kit
