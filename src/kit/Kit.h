// The platform layer's lifetime: window (or headless back buffer), message pump, presenting.
// Everything the game draws goes into an 800 x 600 back buffer; a windowed run stretches it
// to the window's client area when presenting, a fullscreen run fits it to the screen with its
// shape kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

struct Config {
    std::string title = "rowcraft Ver0.92";
    // The window class (X11) and app id (Wayland): the desktop file's StartupWMClass, so that
    // docks group the running game with its launcher.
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

// Makes SIGINT, SIGTERM and SIGHUP quit requests for the rest of the process's life, and has
// SIGPIPE and SIGXFSZ ignored (the write that caused them fails instead). Call it first thing in
// main, before anything slow: a signal during start-up is then remembered instead of killing the
// game. Init calls it too.
void CatchQuitSignals();

// How the process ends when its display goes away (the X server or the Wayland compositor
// ended, as when a desktop session ends): EX_UNAVAILABLE from <sysexits.h>.
constexpr int kExitDisplayLost = 69;
// What to do before that ending, e.g. the exit write; nullptr for nothing. It runs on the main
// thread from inside the kit (for X11, inside the X call that found the connection gone), so it
// must not draw, pump messages or show a box. The process then ends with kExitDisplayLost
// without returning into the kit or running static destructors.
void OnLostDisplay(void (*routine)());

// Starts video (or the headless back buffer), input and the mixer. False when no display can
// be used; the caller reports that. Audio never makes this fail.
bool Init(const Config& config);
// Also forgets a quit request, so that a later Init starts afresh.
void Shutdown();
bool IsInitialised();
bool IsHeadless();

// Handles pending window and system events. Returns -1 once the window has been closed or the
// process has been asked to quit (SIGINT/SIGTERM/SIGHUP), 0 otherwise. F11 and Alt+Enter toggle
// fullscreen here, unless the host keeps the fullscreen (kit/Host.h: a page hears them itself).
int ProcessMessages();
// True once quitting has been asked for, as ProcessMessages would report it; for code that
// waits without pumping messages.
bool QuitRequested();
// True while the game window has the input focus. Headless runs are always active unless a test
// says otherwise.
bool IsWindowActive();

// Desktop fullscreen (no mode change). Headless runs keep the flag only. Where the host keeps the
// fullscreen (a page), these ask it.
bool IsFullscreen();
void SetFullscreen(bool fullscreen);

// Windowed, the picture keeps its shape too (black bars) instead of stretching to the window.
void SetKeepProportions(bool keep);
// The window's size when it is not fullscreen (kept while it is); false without a window.
bool GetWindowedSize(int* width, int* height);
// Gives the window that size (at once when windowed, when fullscreen ends otherwise).
void SetWindowedSize(int width, int height);

// Shows the back buffer (stretched to the window, or fitted to the screen with black bars when
// fullscreen) and clears the back buffer to black.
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
