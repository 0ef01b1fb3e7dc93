// The hooks of kit/TestHooks.h that reach into SDL: queued events, virtual pads, the window's
// state. The others live beside what they stand in for.
#include "kit/TestHooks.h"

#include <SDL.h>

#include "kit/Renderer.h"
#include "kit/SdlFailure.h"
#include "kit/SoundDevice.h"

namespace kit {

// Turns plain calls into SDL events and virtual joystick input, so that they arrive through SDL's
// own queue and device list. The push functions fill an event, give it the window's id where it
// has one, and hand it to Push. VirtualPad keeps just an instance id and looks up the joystick,
// controller or device index from it when needed, because indices shift as pads come and go. Named
// controls are resolved to raw ones and go through SetButton and SetAxis. The assertion lets
// SetHat pass its directions to SDL unchanged.
static_assert(VirtualPad::kHatUp == SDL_HAT_UP && VirtualPad::kHatRight == SDL_HAT_RIGHT &&
              VirtualPad::kHatDown == SDL_HAT_DOWN && VirtualPad::kHatLeft == SDL_HAT_LEFT);

namespace {

// 0 is SDL's id for no window, so events can still be queued in a run without one.
Uint32 WindowId() {
    SDL_Window* window = detail::GetWindow();
    return window != nullptr ? SDL_GetWindowID(window) : 0;
}

// SDL copies the event into its queue, so callers may pass a local. A result of 0 means an event
// filter dropped it, which counts as success here.
bool Push(SDL_Event& event) {
    if (SDL_PushEvent(&event) < 0) {
        detail::LogSdlFailure("SDL_PushEvent");
        return false;
    }
    return true;
}

SDL_Joystick* Joystick(int instance) {
    return instance >= 0 ? SDL_JoystickFromInstanceID(instance) : nullptr;
}

int DeviceIndex(int instance) {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == instance) {
            return index;
        }
    }
    return -1;
}

// SDL finds only controllers that have been opened as such. VirtualPad opens just the joystick, so
// this stays null until other code opens the controller.
SDL_GameController* Controller(int instance) {
    return instance >= 0 ? SDL_GameControllerFromInstanceID(instance) : nullptr;
}

}  // namespace

// ---- Events ---------------------------------------------------------------------------------

bool PushKeyEvent(const std::string& key, bool down, bool repeat, bool alt) {
    const SDL_Scancode code = SDL_GetScancodeFromName(key.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) {
        return false;
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    // Only the modifier is set; no separate event for the Alt key itself is queued.
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    return Push(event);
}

void PushFocusEvent(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = WindowId();
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    Push(event);
}

void PushMouseClick(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = WindowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }
}

void PushCloseEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    Push(event);
}

int SdlScancode(const std::string& key) {
    const SDL_Scancode code = SDL_GetScancodeFromName(key.c_str());
    return code == SDL_SCANCODE_UNKNOWN ? -1 : static_cast<int>(code);
}

int SdlScancodeCount() {
    return SDL_NUM_SCANCODES;
}

// ---- Virtual pads ---------------------------------------------------------------------------

VirtualPad::VirtualPad(Layout layout, int axes, int buttons, int hats) {
    // The type decides whether SDL offers the pad as a game controller with named controls or as a
    // bare joystick.
    const SDL_JoystickType type =
        layout == Layout::Controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    const int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    if (index < 0) {
        detail::LogSdlFailure("SDL_JoystickAttachVirtual");
        return;
    }
    // Our own handle keeps the device open for setting its controls, whatever the kit does.
    if (SDL_JoystickOpen(index) == nullptr) {
        detail::LogSdlFailure("SDL_JoystickOpen");
        // A pad that could not be opened must not stay in SDL's device list; instance_ is still
        // -1, so Plugged() reports false.
        SDL_JoystickDetachVirtual(index);
        return;
    }
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
}

VirtualPad::~VirtualPad() {
    Unplug();
}

void VirtualPad::Unplug() {
    // Makes a second call harmless, such as the destructor's after an explicit Unplug.
    if (instance_ < 0) {
        return;
    }
    const int index = DeviceIndex(instance_);
    if (index >= 0) {
        SDL_JoystickDetachVirtual(index);
    }
    // Detaching does not free an open joystick: SDL still finds it by instance id until it is
    // closed, so the id is cleared last.
    if (SDL_Joystick* joystick = Joystick(instance_)) {
        SDL_JoystickClose(joystick);
    }
    instance_ = -1;
}

// The virtual device holds the new state until SDL's next joystick update, which turns it into
// events.
void VirtualPad::SetButton(int button, bool down) {
    SDL_JoystickSetVirtualButton(Joystick(instance_), button, down ? 1 : 0);
}

void VirtualPad::SetAxis(int axis, int value) {
    SDL_JoystickSetVirtualAxis(Joystick(instance_), axis, static_cast<Sint16>(value));
}

void VirtualPad::SetHat(int hat, int directions) {
    SDL_JoystickSetVirtualHat(Joystick(instance_), hat, static_cast<Uint8>(directions));
}

bool VirtualPad::SetControllerButton(const std::string& name, bool down) {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    SDL_GameController* controller = Controller(instance_);
    if (controller == nullptr || button == SDL_CONTROLLER_BUTTON_INVALID) {
        return false;
    }
    const SDL_GameControllerButtonBind bind =
        SDL_GameControllerGetBindForButton(controller, button);
    // A layout may map a named button to an axis or a hat; those bindings are refused, since only
    // a raw button can be set here.
    if (bind.bindType != SDL_CONTROLLER_BINDTYPE_BUTTON) {
        return false;
    }
    SetButton(bind.value.button, down);
    return true;
}

bool VirtualPad::SetControllerAxis(const std::string& name, int value) {
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
    SDL_GameController* controller = Controller(instance_);
    if (controller == nullptr || axis == SDL_CONTROLLER_AXIS_INVALID) {
        return false;
    }
    const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(controller, axis);
    if (bind.bindType != SDL_CONTROLLER_BINDTYPE_AXIS) {
        return false;
    }
    SetAxis(bind.value.axis, value);
    return true;
}

// ---- Window and sound -----------------------------------------------------------------------

bool GetWindowState(int* width, int* height, bool* fullscreen) {
    SDL_Window* window = detail::GetWindow();
    if (window == nullptr) {
        return false;
    }
    // The fullscreen-desktop flag has more than one bit, so the test below compares the masked
    // value with the whole flag; exclusive fullscreen alone does not match.
    SDL_GetWindowSize(window, width, height);
    *fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                  SDL_WINDOW_FULLSCREEN_DESKTOP;
    return true;
}

// Returns at once while a device feeds the voices. A second call at the same clock time moves
// nothing.
void AdvanceSilentMixer() {
    detail::AdvanceSilentMixer();
}

}  // namespace kit
