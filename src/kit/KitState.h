// Internal to the kit: everything the kit keeps while the program runs, in one value, in the parts
// of the areas that use them. The parts that hold devices are emptied by Shutdown; what the test
// hooks set is one part of its own, so that a test can put all of it back at once.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kit/Input.h"
#include "kit/Mixer.h"
#include "kit/Png.h"
#include "kit/Renderer.h"
#include "kit/SdlHandles.h"
#include "kit/Sound.h"
#include "kit/TestHooks.h"

namespace kit::detail {

// What kit/TestHooks.h sets: the devices, the clock and the boxes a run without a player uses.
struct TestHookState {
    bool useTestClock = false;
    std::uint64_t testClockMs = 0;
    int testClockSleeps = 0;
    std::array<unsigned char, 256> testKeys{};
    bool keyboardAvailable = true;
    bool eventKeyboard = false;  // a headless run reads the pumped key events, not the test keys
    bool testPadActive = false;
    bool testPadConnected = false;
    PadState testPad;
    bool capturingBoxes = false;
    std::vector<CapturedBox> capturedBoxes;
    // Tests open a real window on SDL's dummy driver, which otherwise means headless.
    bool windowOnHeadlessDriver = false;
};

// ---- The window -------------------------------------------------------------------------------

struct Screen {
    // Declared in reverse order of teardown: the renderer goes before its window or surface.
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> target;
    // The picture presented last, kept so that a message box can be drawn over it.
    std::unique_ptr<SDL_Texture, TextureDeleter> shown;
    int width = 800;
    int height = 600;
    Uint32 sdlSystems = 0;
    bool initialised = false;
    bool headless = false;
    bool quitSeen = false;
    bool active = true;
    bool fullscreen = false;
    int windowedW = 800;  // the window's size before it went fullscreen
    int windowedH = 600;
    bool keepProportions = false;
};

// The display going away: set from the X error handler, hence atomic.
struct LostDisplayState {
    std::atomic<void (*)()> routine{nullptr};
    std::atomic<bool> ending{false};
    std::atomic<bool> watchingX11{false};
};

// Set from the signal handlers: a flag of the one type a handler may write.
struct QuitSignalState {
    volatile std::sig_atomic_t signalled = 0;
    std::atomic<bool> installed{false};
};

// ---- Images and text --------------------------------------------------------------------------

using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// One decoded file. Sub-images share it.
struct Source {
    PixelImage image;
    TexturePtr texture;
    // The same pixels with alpha forced to 255, made when first drawn without transparency
    // under alpha blending (SDL cannot ignore a texture's alpha while blending it).
    TexturePtr opaque;
};

struct ImageEntry {
    std::shared_ptr<Source> source;
    SDL_Rect rect;
};

struct ImageStore {
    std::map<int, ImageEntry> loaded;
    int nextHandle = 1;
};

struct FontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};

struct Font {
    std::unique_ptr<TTF_Font, FontDeleter> face;
    int sizePx = 0;
    int currentSizePx = 0;
};

struct CachedText {
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    int width = 0;
    int height = 0;
    long lastFrame = 0;
    long lastUse = 0;
};

using CacheKey = std::tuple<int, int, std::string>;

struct TextStore {
    bool ttfStarted = false;
    std::map<int, Font> fonts;
    int nextFont = 1;
    std::map<CacheKey, CachedText> cache;
    long frame = 0;
    long uses = 0;
};

// ---- Input ------------------------------------------------------------------------------------

struct ControllerCloser {
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
};
struct JoystickCloser {
    void operator()(SDL_Joystick* joystick) const { SDL_JoystickClose(joystick); }
};

// One plugged-in pad, opened as a game controller when SDL knows its layout.
struct OpenPad {
    SDL_JoystickID instance = -1;
    std::unique_ptr<SDL_GameController, ControllerCloser> controller;
    std::unique_ptr<SDL_Joystick, JoystickCloser> joystick;

    SDL_Joystick* Joystick() const {
        return controller ? SDL_GameControllerGetJoystick(controller.get()) : joystick.get();
    }
    bool Attached() const {
        SDL_Joystick* device = Joystick();
        return device != nullptr && SDL_JoystickGetAttached(device) == SDL_TRUE;
    }
};

struct InputDevicesState {
    // SDL scancodes pressed during the last pump of events (see BeginInputEvents).
    std::array<bool, SDL_NUM_SCANCODES> tapped{};
    int starts = 0;
    bool padSystemUp = false;
    std::vector<OpenPad> pads;  // in the order they were plugged in
    // Fingers on a touch screen and how far down the picture each is (0 top, 1 bottom).
    std::vector<std::pair<SDL_FingerID, float>> fingers;
};

// ---- Sound ------------------------------------------------------------------------------------

// Every voice lives in one table guarded by one mutex: the device callback mixes under it, the
// game thread changes voices under it.
struct SoundTable {
    std::mutex mutex;
    std::map<int, mix::Voice> voices;
    mix::Limiter limiter{kMixRate};
    int nextHandle = 1;
    int oneOff = -1;
    bool paused = false;
    float effectsGain = 1.0f;
};

// ALSA prints to stderr when there is no sound card. SDL loads it by name on its own, so we
// load the same library first and give it a handler that says nothing; SDL then shares it.
class QuietAlsa {
public:
    QuietAlsa();
    ~QuietAlsa();
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* library_;
};

// The audio subsystem and one open device; closing happens in reverse order.
class AudioDevice {
public:
    static std::unique_ptr<AudioDevice> Open();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

private:
    explicit AudioDevice(SDL_AudioDeviceID id) : id_(id) {}
    SDL_AudioDeviceID id_;
};

struct SoundState {
    SoundTable table;
    std::unique_ptr<QuietAlsa> quietAlsa;
    std::unique_ptr<AudioDevice> device;
};

// ---- Random numbers ---------------------------------------------------------------------------

// The Mersenne Twister's output is fixed by the C++ standard, so a seed replays the same game
// on every platform. Its top 28 bits give 0..kRandomMax.
struct RandomState {
    std::mt19937 generator;
    bool seeded = false;
};

struct KitState {
    TestHookState hooks;
    Screen screen;
    LostDisplayState lostDisplay;
    QuitSignalState quitSignals;
    DrawState draw;
    ImageStore images;
    TextStore text;
    InputDevicesState input;
    SoundState sound;
    RandomState random;
    // The game's own font for the message boxes, tried before the system's (SetBoxFontFile).
    std::string boxFont = "./res/font/Mplus1-SemiBold.otf";
};
extern KitState g_kit;

}  // namespace kit::detail
