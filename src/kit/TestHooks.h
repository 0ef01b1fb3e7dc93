// Hooks for code that drives the kit without a player at the keys: the tests, the replay player,
// the soak run and the benchmarks. They stand in for the devices, the clock and the message
// boxes, and let SDL's own event path be exercised without SDL in sight. The game never
// includes this header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/Input.h"
#include "kit/MessageBox.h"

namespace kit {

// Everything below back as at program start: no test keys, clock, pad or captured boxes.
void ResetTestHooks();

// ---- Keyboard, pad and focus ----------------------------------------------------------------

// Headless runs read these instead of the devices.
void SetTestKey(int code, bool down);
void ClearTestKeys();
void SetTestKeyboardAvailable(bool available);
void SetTestPad(bool connected, const PadState& state);
// Drops a pad set with SetTestPad, so that the real (or virtual) devices are read again.
void UseDevicePads();
void SetWindowActiveForTest(bool active);

// Headless runs read the keyboard from the key events the message pump saw, as a windowed run
// does, instead of from SetTestKey.
void UseEventKeyboard(bool enabled);
// Queues a key event for the next ProcessMessages, as SDL would deliver it. `key` is SDL's name
// of the key ("Escape", "F11", "Return", "Left Alt"); `repeat` marks the keyboard's
// auto-repeat; `alt` holds Alt down with it. False for a name SDL does not know.
bool PushKeyEvent(const std::string& key, bool down, bool repeat = false, bool alt = false);
// Queues a window focus change for the next ProcessMessages.
void PushFocusEvent(bool gained);
// Queues a left click (press and release) at (x, y) of the window, or of the back buffer in a
// headless run.
void PushMouseClick(int x, int y);
// Queues the event of the game's window being closed.
void PushCloseEvent();

// The SDL scancode of a key named as SDL names it, -1 when unknown, and how many there are.
int SdlScancode(const std::string& key);
int SdlScancodeCount();
// An SDL keyboard state array (indexed by SDL scancode, `sdlCount` entries) to 256 entries
// indexed by the game's scan codes.
void MapKeyboardState(const unsigned char* sdlState, int sdlCount, unsigned char keys[256]);

// A raw axis value (-32768..32767) to -1000..1000 with the central 35 % of the travel reading 0.
int ScaleAxis(int raw);

// A virtual pad plugged into SDL; the kit finds it through the hot-plug events of the next
// ProcessMessages, as it would a real one. Unplugged when destroyed.
class VirtualPad {
public:
    enum class Layout { Controller, Plain };
    VirtualPad(Layout layout, int axes, int buttons, int hats);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Plugged() const { return instance_ >= 0; }
    void Unplug();
    // Raw controls by number.
    void SetButton(int button, bool down);
    void SetAxis(int axis, int value);
    // `directions`: a sum of the kHat constants below.
    void SetHat(int hat, int directions);
    // A controller's named controls ("a", "x", "dpup", "lefty"): the raw control SDL's layout
    // for this pad maps to the name. False when the layout has no such control.
    bool SetControllerButton(const std::string& name, bool down);
    bool SetControllerAxis(const std::string& name, int value);

    static constexpr int kHatUp = 1;
    static constexpr int kHatRight = 2;
    static constexpr int kHatDown = 4;
    static constexpr int kHatLeft = 8;

private:
    int instance_ = -1;
};

// ---- Window ---------------------------------------------------------------------------------

// Init opens a real window (with its renderer and presenting) even on SDL's dummy driver, which
// otherwise means a headless run.
void OpenWindowOnHeadlessDriver(bool enabled);
// The window's size in pixels and whether SDL has it fullscreen; false without a window.
bool GetWindowState(int* width, int* height, bool* fullscreen);

// ---- Clock ----------------------------------------------------------------------------------

// A clock the caller drives: sleeping advances it instead of waiting.
void UseTestClock(bool enabled);
void SetTestClock(int ms);
void AdvanceTestClock(int ms);
// How many sleeps the test clock has taken since the start (or ResetTestHooks): each would be a
// wake-up of a real thread.
int TestClockSleeps();

// ---- Sound ----------------------------------------------------------------------------------

// Without a device, moves playing sounds on by the time the clock says has passed (the message
// pump does it every frame).
void AdvanceSilentMixer();

// ---- Message boxes --------------------------------------------------------------------------

struct CapturedBox {
    std::string caption;
    std::string text;
    bool ownedByWindow = false;
};
// While capturing, error boxes are recorded instead of shown.
void CaptureBoxes(bool enabled);
const std::vector<CapturedBox>& CapturedBoxes();
void ClearCapturedBoxes();
// The error box as it is shown, drawn over the back buffer's picture; false without a font.
bool DrawErrorBoxInBackBuffer(const std::string& caption, const std::string& text);
// Draws the box into the back buffer and waits for its answer from the queued events, the
// pads and the quit signals, as a shown box does; gives up after `giveUpMs` of the kit's clock.
BoxAnswer AnswerBoxInBackBuffer(const std::string& caption, const std::string& text, int giveUpMs);

}  // namespace kit
