// The display going away. Xlib's own answer to a lost X connection is to print "XIO: fatal IO
// error" and exit(1) from inside the call that noticed, and SDL 2.26 sets no handler of its own
// for it, so the saves would never be written. On Wayland SDL sends a quit instead, which alone
// would look like the player's own quit. Either way the game gets one last chance to write its
// saves, then ends with kExitDisplayLost.
#include "kit/LostDisplay.h"
// Before SDL_syswm.h: the X11 headers it brings define macros (None, ...) that clash with the
// kit's own names.
#include "kit/KitState.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "kit/Kit.h"
#include "kit/Log.h"

namespace kit {

namespace {

// Xlib's types without its headers: the Display is only passed through.
using XIoErrorHandler = int (*)(void* display);
using XSetIoErrorHandler = XIoErrorHandler (*)(XIoErrorHandler handler);
using WlDisplayGetError = int (*)(void* display);

// Xlib must never get control back: it would exit(1) itself.
extern "C" int OnXIoError(void*) {
    detail::EndForLostDisplay("the connection to the X server was lost");
}

// A symbol of a library SDL has loaded already; RTLD_NOLOAD never loads a second copy.
void* LoadedSymbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    dlclose(handle);  // SDL's own reference keeps it loaded
    return symbol;
}

}  // namespace

void OnLostDisplay(void (*routine)()) {
    detail::g_kit.lostDisplay.routine.store(routine);
}

namespace detail {

void EndForLostDisplay(const char* what) {
    // The routine makes no display call, but should a second loss come while it runs, the
    // first one's ending stands.
    if (!detail::g_kit.lostDisplay.ending.exchange(true)) {
        std::fprintf(stderr, "rowcraft: %s; ending with code %d\n", what, kExitDisplayLost);
        if (void (*routine)() = detail::g_kit.lostDisplay.routine.load()) {
            routine();
        }
    }
    // No static destructors: they would talk to the display that is gone while the audio
    // threads still run.
    std::fflush(nullptr);
    _exit(kExitDisplayLost);
}

void WatchForLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0 ||
        detail::g_kit.lostDisplay.watchingX11.load()) {
        return;
    }
    auto set =
        reinterpret_cast<XSetIoErrorHandler>(LoadedSymbol("libX11.so.6", "XSetIOErrorHandler"));
    if (set == nullptr) {
        LogLine("lost display: XSetIOErrorHandler not found in the loaded libX11.so.6");
        return;
    }
    // Process-wide and kept for good: it also covers the connection a message box opens.
    set(OnXIoError);
    detail::g_kit.lostDisplay.watchingX11.store(true);
}

bool WaylandConnectionLost(SDL_Window* window) {
#if !defined(SDL_VIDEO_DRIVER_WAYLAND)
    // An SDL built without Wayland (as for a web page) has no compositor to lose.
    static_cast<void>(window);
    return false;
#else
    if (window == nullptr) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
        return false;
    }
    auto getError = reinterpret_cast<WlDisplayGetError>(
        LoadedSymbol("libwayland-client.so.0", "wl_display_get_error"));
    return getError != nullptr && getError(info.info.wl.display) != 0;
#endif
}

}  // namespace detail

}  // namespace kit
