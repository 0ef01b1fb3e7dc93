// The window (or the headless back buffer), the message pump and presenting.
#include "kit/Kit.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "kit/Host.h"
#include "kit/InputDevices.h"
#include "kit/KitState.h"
#include "kit/Letterbox.h"
#include "kit/Log.h"
#include "kit/LostDisplay.h"
#include "kit/Png.h"
#include "kit/QuitSignals.h"
#include "kit/Renderer.h"
#include "kit/SdlFailure.h"
#include "kit/SdlHandles.h"
#include "kit/SoundDevice.h"
#include "kit/TestHooks.h"

namespace kit {

namespace {

using detail::Screen;

// An empty variable counts as unset, so callers need to test for null alone to learn that SDL was
// left to choose the driver.
const char* RequestedVideoDriver() {
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && driver[0] != '\0' ? driver : nullptr;
}

// Draws in software straight into a surface in memory. The target and shown textures stay null in
// this mode, which is how Present knows that there is nothing to copy or swap. A false return may
// leave some handles filled; Init clears them with ReleaseScreen.
bool StartHeadless() {
    // Events alone: the quit signals are the kit's own handlers' (kit/QuitSignals), not SDL's.
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        detail::LogSdlFailure("SDL_Init");
        return false;
    }
    // Recorded as soon as SDL_Init has succeeded, so that ReleaseScreen quits exactly these
    // subsystems even when a later step fails.
    detail::g_kit.screen.sdlSystems = SDL_INIT_EVENTS;
    detail::g_kit.screen.surface.reset(SDL_CreateRGBSurfaceWithFormat(
        0, detail::g_kit.screen.width, detail::g_kit.screen.height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!detail::g_kit.screen.surface) {
        detail::LogSdlFailure("SDL_CreateRGBSurfaceWithFormat");
        return false;
    }
    // The renderer writes into the surface's pixels without owning them, so the surface has to
    // outlive it.
    detail::g_kit.screen.renderer.reset(
        SDL_CreateSoftwareRenderer(detail::g_kit.screen.surface.get()));
    if (!detail::g_kit.screen.renderer) {
        detail::LogSdlFailure("SDL_CreateSoftwareRenderer");
        return false;
    }
    return true;
}

// An icon that cannot be decoded or wrapped in a surface is no reason to stop: the window simply
// goes without one and start-up continues.
void SetIcon(const Config& config) {
    detail::PixelImage icon;
    if (!detail::DecodePngMemory(config.iconPng, config.iconPngSize, &icon)) {
        return;
    }
    // The surface borrows the decoded pixels instead of copying them, so icon must live until the
    // surface is freed below. The pitch is in bytes: a 32 pixel wide icon has rows of 128.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.pixels.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        detail::LogSdlFailure("SDL_CreateRGBSurfaceWithFormatFrom");
        return;
    }
    SDL_SetWindowIcon(detail::g_kit.screen.window.get(), surface);
    SDL_FreeSurface(surface);
}

// Both attempts ask for render-to-texture support, because the back buffer of a windowed run is a
// texture. The result is null when the software fallback fails too; the caller owns the renderer
// otherwise.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
    // No vsync: the game paces its own frames.
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) {
        detail::LogSdlFailure("SDL_CreateRenderer (accelerated)");
        renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (renderer == nullptr) {
        detail::LogSdlFailure("SDL_CreateRenderer (software)");
    }
    return renderer;
}

// Builds in order of dependence: video, window, renderer, then the two textures. A failure returns
// at once and leaves what was already made for Init to release.
bool StartWindowed(const Config& config) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        detail::LogSdlFailure("SDL_Init");
        return false;
    }
    detail::g_kit.screen.sdlSystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    detail::WatchForLostDisplay();
    // Without a display SDL quietly picks a headless driver; that is only fine when asked for.
    if (RequestedVideoDriver() == nullptr &&
        detail::IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        // SDL_Init has succeeded by now, so without this return the game would run on with nothing
        // to see. The driver name cannot be null here, since IsHeadlessDriver answers false for
        // null.
        LogLine(std::string("no display: SDL fell back to the ") + SDL_GetCurrentVideoDriver() +
                " video driver");
        return false;
    }
    detail::g_kit.screen.window.reset(SDL_CreateWindow(
        config.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        detail::g_kit.screen.width, detail::g_kit.screen.height, SDL_WINDOW_RESIZABLE));
    if (!detail::g_kit.screen.window) {
        detail::LogSdlFailure("SDL_CreateWindow");
        return false;
    }
    // The focus may already be elsewhere; a later focus event brings the window to life.
    detail::g_kit.screen.active =
        (SDL_GetWindowFlags(detail::g_kit.screen.window.get()) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SetIcon(config);
    detail::g_kit.screen.renderer.reset(CreateWindowRenderer(detail::g_kit.screen.window.get()));
    if (!detail::g_kit.screen.renderer) {
        return false;
    }
    // Drawing goes to target, while shown holds the picture presented last. They must match in
    // size and format because Present swaps them after each frame.
    detail::g_kit.screen.target.reset(SDL_CreateTexture(
        detail::g_kit.screen.renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
        detail::g_kit.screen.width, detail::g_kit.screen.height));
    if (!detail::g_kit.screen.target) {
        detail::LogSdlFailure("SDL_CreateTexture (back buffer)");
        return false;
    }
    detail::g_kit.screen.shown.reset(SDL_CreateTexture(
        detail::g_kit.screen.renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
        detail::g_kit.screen.width, detail::g_kit.screen.height));
    if (!detail::g_kit.screen.shown) {
        detail::LogSdlFailure("SDL_CreateTexture (shown picture)");
        return false;
    }
    // Without blending, the copy to the window replaces what is there, whatever alpha the drawing
    // left in the texture. Linear scaling smooths the picture when the window has another size
    // than the back buffer. Both textures need the settings, as each takes its turn at being
    // copied.
    for (SDL_Texture* texture :
         {detail::g_kit.screen.target.get(), detail::g_kit.screen.shown.get()}) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    // From here on drawing lands in the back buffer rather than in the window.
    if (SDL_SetRenderTarget(detail::g_kit.screen.renderer.get(),
                            detail::g_kit.screen.target.get()) != 0) {
        detail::LogSdlFailure("SDL_SetRenderTarget");
        return false;
    }
    return true;
}

// Names the window after the desktop file before any window exists. SDL 2.26 takes the X11
// class and the Wayland app id from these variables; newer SDL reads the app id hint.
void NameTheApp(const Config& config) {
    SDL_SetHint(SDL_HINT_APP_NAME, "rowcraft");
    SDL_SetHint("SDL_APP_ID", config.appId.c_str());
    // The last argument replaces any value already in the environment.
    setenv("SDL_VIDEO_X11_WMCLASS", config.appId.c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", config.appId.c_str(), 1);
}

// F11, or Alt with either Enter key; holding the keys down toggles once. A host that keeps the
// fullscreen hears the keys itself.
bool IsFullscreenToggle(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0 || HostKeepsFullscreen()) {
        return false;
    }
    const SDL_Keysym& key = event.key.keysym;
    if (key.scancode == SDL_SCANCODE_F11) {
        return true;
    }
    // The modifier test below accepts either Alt key, as KMOD_ALT covers left and right.
    const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    return enter && (key.mod & KMOD_ALT) != 0;
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        detail::g_kit.screen.active = true;
    } else if (event.event == SDL_WINDOWEVENT_FOCUS_LOST ||
               event.event == SDL_WINDOWEVENT_MINIMIZED) {
        detail::g_kit.screen.active =
            false;  // a minimised window is away even where it keeps the focus
    }
}

// The part of the window the back buffer is shown in: all of it when windowed, the largest
// rectangle of the back buffer's shape when fullscreen or asked to keep it. False: all of it.
bool PictureRect(SDL_Renderer* renderer, SDL_Rect* rect) {
    int outputW = 0;
    int outputH = 0;
    const bool fitted = detail::g_kit.screen.fullscreen || detail::g_kit.screen.keepProportions;
    // The output size is queried only when the shape is to be kept. If the query fails, the
    // picture fills the whole output, and rect is left unset in every false case, so the caller
    // must not use it then.
    if (!fitted || SDL_GetRendererOutputSize(renderer, &outputW, &outputH) != 0) {
        return false;
    }
    // For an 800 x 600 back buffer on a 1920 x 1080 screen the largest fit is 1440 x 1080, which
    // leaves 480 columns for the black bars.
    const ScreenRect fit =
        Letterbox(outputW, outputH, detail::g_kit.screen.width, detail::g_kit.screen.height);
    *rect = SDL_Rect{fit.x, fit.y, fit.w, fit.h};
    return true;
}

// Frees in order of dependence: textures before their renderer, the renderer before the surface or
// window it draws to, and SDL's subsystems last. It also serves a half-finished start, because
// empty handles are passed over and sdlSystems is zero when SDL never started. Zeroing it
// afterwards keeps a second call from quitting the subsystems twice.
void ReleaseScreen() {
    detail::g_kit.screen.target.reset();
    detail::g_kit.screen.shown.reset();
    detail::g_kit.screen.renderer.reset();
    detail::g_kit.screen.surface.reset();
    detail::g_kit.screen.window.reset();
    if (detail::g_kit.screen.sdlSystems != 0) {
        SDL_QuitSubSystem(detail::g_kit.screen.sdlSystems);
        detail::g_kit.screen.sdlSystems = 0;
    }
}

}  // namespace

namespace detail {

SDL_Renderer* GetRenderer() {
    return detail::g_kit.screen.renderer.get();
}
SDL_Window* GetWindow() {
    return detail::g_kit.screen.window.get();
}
// Null in a headless run, where drawing goes to the surface itself. Present swaps the textures, so
// ask again after each frame instead of keeping the pointer.
SDL_Texture* GetBackBuffer() {
    return detail::g_kit.screen.target.get();
}
SDL_Texture* GetLastPicture() {
    return detail::g_kit.screen.shown.get();
}

}  // namespace detail

// A call while already initialised succeeds without looking at the new config. Otherwise the
// screen state is reset, the screen started, and only then drawing, text, audio and input, since
// the first of these work on the renderer.
bool Init(const Config& config) {
    if (detail::g_kit.screen.initialised) {
        return true;
    }
    CatchQuitSignals();
    // Our own handlers answer SIGINT and SIGTERM: SDL's would be taken down, and the default
    // ones put back, by the shutdown that follows the first of them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    NameTheApp(config);
    detail::g_kit.screen.width = config.width;
    detail::g_kit.screen.height = config.height;
    // With SDL_VIDEODRIVER=dummy a run is headless unless the test hook asks for a real SDL window
    // on that driver. config.headless wins over the hook.
    detail::g_kit.screen.headless =
        config.headless ||
        (detail::HeadlessDriverRequested() && !detail::g_kit.hooks.windowOnHeadlessDriver);
    detail::g_kit.screen.quitSeen = false;
    detail::g_kit.screen.active = true;
    detail::g_kit.screen.fullscreen = false;
    detail::g_kit.screen.keepProportions = false;
    bool started = detail::g_kit.screen.headless ? StartHeadless() : StartWindowed(config);
    if (!started) {
        // Shutdown does nothing while initialised is false, so a failed start has to release its
        // own leftovers here.
        ReleaseScreen();
        return false;
    }
    detail::g_kit.screen.initialised = true;
    detail::ResetDrawState();
    ClearBackBuffer();
    detail::StartText();
    detail::StartAudio(detail::g_kit.screen.headless);
    detail::StartInput();
    return true;
}

// Input, audio, text and images stop while the renderer still exists, because SDL destroys a
// renderer's textures along with it and nobody may hold on to one past that point.
void Shutdown() {
    if (!detail::g_kit.screen.initialised) {
        return;
    }
    detail::StopInput();
    detail::StopAudio();
    detail::StopText();
    detail::ReleaseImages();
    ReleaseScreen();
    detail::g_kit.screen.initialised = false;
    // The signal is forgotten here and not in Init, so one that arrives between an early
    // CatchQuitSignals and Init still counts.
    detail::ForgetQuitSignal();
}

bool IsInitialised() {
    return detail::g_kit.screen.initialised;
}
bool IsHeadless() {
    return detail::g_kit.screen.headless;
}

// Drains the whole queue on each call. A quit request is not cleared by reporting it: later calls
// keep returning -1 until Shutdown and a new Init.
int ProcessMessages() {
    SDL_Event event;
    detail::BeginInputEvents();
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            // A lost compositor connection also shows up as a quit event, so it is told apart
            // first. EndForLostDisplay ends the process, and the flag below is for an ordinary
            // close.
            if (detail::WaylandConnectionLost(detail::g_kit.screen.window.get())) {
                detail::EndForLostDisplay("the connection to the Wayland compositor was lost");
            }
            detail::g_kit.screen.quitSeen = true;
        } else if (event.type == SDL_WINDOWEVENT) {
            HandleWindowEvent(event.window);
        } else if (IsFullscreenToggle(event)) {
            SetFullscreen(!detail::g_kit.screen.fullscreen);
        }
        // No branch above swallows its event: the input code also sees window events and the keys
        // that toggle fullscreen.
        detail::HandleInputEvent(event);
    }
    detail::AdvanceSilentMixer();
    return QuitRequested() ? -1 : 0;
}

// A signal is noticed here without pumping, but a closed window counts only after ProcessMessages
// has taken the quit event from the queue.
bool QuitRequested() {
    return detail::g_kit.screen.quitSeen || detail::QuitSignalled();
}

bool IsWindowActive() {
    return detail::g_kit.screen.active;
}
void SetWindowActiveForTest(bool active) {
    detail::g_kit.screen.active = active;
}
// Init reads this hook, so set it beforehand; a kit that is already running is not affected.
void OpenWindowOnHeadlessDriver(bool enabled) {
    detail::g_kit.hooks.windowOnHeadlessDriver = enabled;
}

bool IsFullscreen() {
    return HostKeepsFullscreen() ? HostIsFullscreen() : detail::g_kit.screen.fullscreen;
}

// The flag follows the window: it changes after SDL has accepted the switch, and a refused switch
// leaves it as it was.
void SetFullscreen(bool fullscreen) {
    if (HostKeepsFullscreen()) {
        SetHostFullscreen(fullscreen);
        return;
    }
    SDL_Window* window = detail::g_kit.screen.window.get();
    // Without a window the flag is all there is to change; with one, asking for the present state
    // does nothing.
    if (window == nullptr || fullscreen == detail::g_kit.screen.fullscreen) {
        detail::g_kit.screen.fullscreen = fullscreen;
        return;
    }
    if (fullscreen) {
        // Read before the switch, since afterwards SDL would report the fullscreen size.
        SDL_GetWindowSize(window, &detail::g_kit.screen.windowedW, &detail::g_kit.screen.windowedH);
    }
    if (SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        detail::LogSdlFailure("SDL_SetWindowFullscreen");
        return;
    }
    // Not every video driver gives the window its old size back.
    if (!fullscreen) {
        SDL_SetWindowSize(window, detail::g_kit.screen.windowedW, detail::g_kit.screen.windowedH);
    }
    detail::g_kit.screen.fullscreen = fullscreen;
}

// PictureRect looks at this on every Present, so a change shows with the next frame.
void SetKeepProportions(bool keep) {
    detail::g_kit.screen.keepProportions = keep;
}

bool GetWindowedSize(int* width, int* height) {
    SDL_Window* window = detail::g_kit.screen.window.get();
    if (window == nullptr) {
        return false;
    }
    // While fullscreen, SDL would give the size of the screen, so the remembered size is reported
    // instead.
    if (detail::g_kit.screen.fullscreen) {
        *width = detail::g_kit.screen.windowedW;
        *height = detail::g_kit.screen.windowedH;
    } else {
        SDL_GetWindowSize(window, width, height);
    }
    return true;
}

void SetWindowedSize(int width, int height) {
    // Stored in both modes: when fullscreen, this is the size SetFullscreen restores on the way
    // out.
    detail::g_kit.screen.windowedW = width;
    detail::g_kit.screen.windowedH = height;
    if (detail::g_kit.screen.window && !detail::g_kit.screen.fullscreen) {
        SDL_SetWindowSize(detail::g_kit.screen.window.get(), width, height);
    }
}

// Copies the finished picture to the window, swaps the textures and leaves an empty back buffer
// bound for the next frame. A headless run skips the copy and swap but still ages the text cache
// and clears the surface, so read a frame back before presenting it.
void Present() {
    SDL_Renderer* renderer = detail::g_kit.screen.renderer.get();
    if (renderer == nullptr) {
        return;
    }
    if (detail::g_kit.screen.target) {
        // A null target means the window itself. It is cleared first so that the area around a
        // fitted picture is black.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect picture;
        const bool fitted = PictureRect(renderer, &picture);
        SDL_RenderCopy(renderer, detail::g_kit.screen.target.get(), nullptr,
                       fitted ? &picture : nullptr);
        SDL_RenderPresent(renderer);
        // The two buffers trade places: what was shown stays whole for a box to be drawn over.
        std::swap(detail::g_kit.screen.target, detail::g_kit.screen.shown);
        // The renderer is still bound to the window at this point, so the new back buffer must be
        // bound before anything draws. SDL drops the clip rectangle when the target changes, hence
        // ApplyClip afterwards.
        SDL_SetRenderTarget(renderer, detail::g_kit.screen.target.get());
        detail::ApplyClip();
    }
    detail::AgeTextCache();
    // After the swap the back buffer still holds an older picture, which this wipes.
    ClearBackBuffer();
}

void ClearBackBuffer() {
    SDL_Renderer* renderer = detail::g_kit.screen.renderer.get();
    if (renderer == nullptr) {
        return;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // SDL's clear ignores the clip rectangle, so the whole buffer turns black even while a clip is
    // set.
    SDL_RenderClear(renderer);
}

// The caller provides room for width x height values, 480000 of them at 800 x 600. SDL reads from
// the current render target, so the back buffer must be bound, as Init and Present leave it.
bool ReadBackBuffer(std::uint32_t* pixels) {
    SDL_Renderer* renderer = detail::g_kit.screen.renderer.get();
    if (renderer == nullptr || pixels == nullptr) {
        return false;
    }
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels,
                             detail::g_kit.screen.width * 4) != 0) {
        detail::LogSdlFailure("SDL_RenderReadPixels");
        return false;
    }
    // The picture on screen is opaque whatever alpha the drawing left behind.
    for (int i = 0; i < detail::g_kit.screen.width * detail::g_kit.screen.height; ++i) {
        // Sets the alpha byte and keeps the colour: 0x00123456 becomes 0xFF123456.
        pixels[i] |= 0xFF000000u;
    }
    return true;
}

bool WritePng(const std::string& path, const std::uint32_t* argb, int width, int height) {
    return detail::EncodePngFile(path, argb, width, height);
}

// On success the caller owns the new array and hands it back through FreePixels. width and height
// may be null, argb may not. On failure none of the outputs is written.
bool ReadPng(const std::string& path, std::uint32_t** argb, int* width, int* height) {
    detail::PixelImage image;
    if (argb == nullptr || !detail::DecodePngFile(path, &image)) {
        return false;
    }
    *argb = new std::uint32_t[image.pixels.size()];
    // The decoded image goes away with this function, so its pixels are copied into the caller's
    // array. The size is counted in pixels, hence the factor for bytes.
    std::memcpy(*argb, image.pixels.data(), image.pixels.size() * sizeof(std::uint32_t));
    if (width != nullptr) {
        *width = image.width;
    }
    if (height != nullptr) {
        *height = image.height;
    }
    return true;
}

// Takes arrays from ReadPng, which allocates with new[]; null is accepted and does nothing.
void FreePixels(std::uint32_t* argb) {
    delete[] argb;
}

namespace detail {

// Ignores case, so "Dummy" matches and "x11" does not. Null gives false, which lets callers pass
// on an unset SDL_VIDEODRIVER unchecked.
bool IsHeadlessDriver(const char* driver) {
    if (driver == nullptr) {
        return false;
    }
    for (const char* name : {"dummy", "offscreen", "evdev"}) {
        if (SDL_strcasecmp(driver, name) == 0) {
            return true;
        }
    }
    return false;
}

bool HeadlessDriverRequested() {
    return IsHeadlessDriver(RequestedVideoDriver());
}

}  // namespace detail

}  // namespace kit
