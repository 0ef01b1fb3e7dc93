#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <utility>

#include "kit/FrameSteps.h"
#include "kit/Host.h"
#include "kit/SdlFailure.h"

namespace kit {
namespace {

// The browser's frames wired to the game's passes. It lives as long as the page: the loop is
// set up once and the game's own state stays in the game's values.
struct BrowserLoop {
    std::function<bool()> pass;
    std::function<void()> ended;
    bool running = false;
    bool firstFrameDrawn = false;
    double lastFrameMs = 0.0;
    double backlogMs = 0.0;
    int passesLeft = 0;  // after the one now running, in this frame
    // Since play began, for the page's frame budget (window.rowcraftState): the time owed, the
    // passes made, those of them made late to catch up (only a frame's last pass draws), and the
    // time dropped past the catch-up. Owed = made + dropped + the backlog still carried. And the
    // time the passes took, to tell the game's share of a slow frame from the browser's.
    double owedMs = 0.0;
    double passesMade = 0.0;
    double passesLate = 0.0;
    double droppedMs = 0.0;
    double passWorkMs = 0.0;
};
BrowserLoop g_loop;

// What the game writes when the page may go (KeepBeforeHostGoes): wiring set by the game for the
// run it plays, kept apart from the loop, which is set up after it.
std::function<void()> g_keepBeforeLeaving;

void SendKey(SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = 0;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    if (SDL_PushEvent(&event) < 0) {
        detail::LogSdlFailure("SDL_PushEvent");
    }
}

void TellPage(const char* event) {
    EM_ASM({ window.dispatchEvent(new Event(UTF8ToString($0))); }, event);
}

void ReportPasses() {
    ReportState("passesDue", g_loop.owedMs / kPassMs);
    ReportState("passesMade", g_loop.passesMade);
    ReportState("passesLate", g_loop.passesLate);
    ReportState("passesDropped", g_loop.droppedMs / kPassMs);
    ReportState("passWorkMs", g_loop.passWorkMs);
}

// What the frame owed and what its passes paid; the rest of the time owed is either still
// carried as backlog or was dropped.
void CountPasses(double backlogBeforeMs, double elapsedMs, const FrameSteps& steps) {
    const double owedMs = backlogBeforeMs + std::max(elapsedMs, 0.0);
    g_loop.owedMs += std::max(elapsedMs, 0.0);
    g_loop.passesMade += steps.passes;
    g_loop.passesLate += std::max(steps.passes - 1, 0);
    g_loop.droppedMs += owedMs - steps.passes * kPassMs - steps.backlogMs;
    ReportPasses();
}

// A panel of the page's (a box, or the saves taken over by another tab) holds the game as a box
// holds it on the desktop: the player answers before anything sails on.
bool PageHoldsGame() {
    return EM_ASM_INT({ return Module.rowcraftHeld ? 1 : 0; }) != 0;
}

void Stop() {
    emscripten_cancel_main_loop();
    g_keepBeforeLeaving = nullptr;
    g_loop.running = false;
    std::function<void()> ended = std::move(g_loop.ended);
    g_loop.pass = nullptr;
    g_loop.ended = nullptr;
    if (ended) {
        ended();
    }
    TellPage("rowcraft-ended");
}

// False once the game has ended.
bool RunPasses(int passes) {
    for (int done = 0; done < passes; ++done) {
        g_loop.passesLeft = passes - 1 - done;
        if (!g_loop.pass()) {
            g_loop.passesLeft = 0;
            Stop();
            return false;
        }
    }
    g_loop.passesLeft = 0;
    return true;
}

// The first pass draws the first picture; the next waits for the player's gesture, which
// starts the sound too, so that no boat sails before the player is there.
void OnBrowserFrame() {
    const double now = emscripten_get_now();
    if (!g_loop.firstFrameDrawn) {
        g_loop.firstFrameDrawn = true;
        g_loop.lastFrameMs = now;
        if (RunPasses(1)) {
            TellPage("rowcraft-first-frame");
        }
        return;
    }
    if (!AudioUnlocked() || PageHoldsGame()) {
        g_loop.lastFrameMs = now;
        return;
    }
    const double elapsedMs = now - g_loop.lastFrameMs;
    const double backlogBeforeMs = g_loop.backlogMs;
    const FrameSteps steps = StepsForFrame(backlogBeforeMs, elapsedMs);
    g_loop.lastFrameMs = now;
    g_loop.backlogMs = steps.backlogMs;
    if (RunPasses(steps.passes)) {
        g_loop.passWorkMs += emscripten_get_now() - now;
        CountPasses(backlogBeforeMs, elapsedMs, steps);
    }
}

}  // namespace

void RunFrames(std::function<bool()> pass, std::function<void()> ended) {
    g_loop = BrowserLoop{};
    g_loop.pass = std::move(pass);
    g_loop.ended = std::move(ended);
    g_loop.running = true;
    // Frames as the display gives them (0: the browser's animation frames); the stack of the
    // caller is left behind, so what the passes use lives on the heap.
    emscripten_set_main_loop(OnBrowserFrame, 0, /*simulate_infinite_loop=*/1);
}

bool HostPacesFrames() {
    return g_loop.running;
}

bool IsLastPassOfFrame() {
    return g_loop.passesLeft == 0;
}

bool AudioUnlocked() {
    return EM_ASM_INT({ return Module.audioUnlocked ? 1 : 0; }) != 0;
}

bool PlaysWithoutMusicDevice() {
    return true;
}

bool PlayerCanQuitHost() {
    return false;
}

bool HostKeepsFullscreen() {
    return true;
}

bool HostIsFullscreen() {
    return EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) != 0;
}

// The page's own switch (web/page.js); a page without one (a test's) stays as it is.
void SetHostFullscreen(bool fullscreen) {
    EM_ASM(
        {
            if (window.rowcraftFullscreen) {
                window.rowcraftFullscreen($0 != 0);
            }
        },
        fullscreen ? 1 : 0);
}

bool HostLetsGameWait() {
    return false;
}

void KeepBeforeHostGoes(std::function<void()> keep) {
    g_keepBeforeLeaving = std::move(keep);
}

bool HostReadsState() {
    return true;
}

void ReportState(const char* name, double value) {
    EM_ASM(
        {
            var state = window.rowcraftState || (window.rowcraftState = {});
            state[UTF8ToString($0)] = $1;
        },
        name, value);
}

}  // namespace kit

// The page's pause button over the picture: a press of P, as the keyboard would send it (the next
// pump of events counts it as a tap). Here, beside the loop, so that the link keeps it.
extern "C" EMSCRIPTEN_KEEPALIVE void rowcraft_press_pause() {
    kit::SendKey(SDL_SCANCODE_P);
}

// Called by web/storage.js when the page is hidden or goes, and before another tab takes the saves
// over; between passes, as every call from the page's events is.
extern "C" EMSCRIPTEN_KEEPALIVE void rowcraft_keep_saves() {
    if (kit::g_keepBeforeLeaving) {
        kit::g_keepBeforeLeaving();
    }
}
