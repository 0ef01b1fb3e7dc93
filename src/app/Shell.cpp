#include "app/Shell.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "app/Pacing.h"
#include "app/SharedSeas.h"
#include "assets/Fonts.h"
#include "audio/Music.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "kit/Draw.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/Sound.h"
#include "kit/Text.h"
#include "records/PLStats.h"
#include "records/SaveLayout.h"
#include "records/Settings.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"

PauseState g_pause;

namespace {

namespace key {
constexpr int P = 0x19;
constexpr int Pause = 0xC5;
constexpr int F1 = 0x3B;
constexpr int Return = 0x1C;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
}  // namespace key

// The pad's bits: directions 0..3, then buttons from bit 4 (A is button 2, B 3, Back 6,
// Start 7).
constexpr int kPadDown = 0;
constexpr int kPadLeft = 1;
constexpr int kPadRight = 2;
constexpr int kPadUp = 3;
constexpr int kPadA = 6;
constexpr int kPadB = 7;
constexpr int kPadBack = 10;
constexpr int kPadStart = 11;

constexpr int kVolumeStep = 10;

bool Pressed(int scanCode) {
    return g_keyHold[scanCode] == 1;
}
bool PadPressed(int bit) {
    return g_padHold[bit] == 1;
}

enum Row { MusicRow, EffectsRow, FocusRow, FullscreenRow, ProportionsRow, HudRow, kRows };

void SaveSettings() {
    WriteSettings(records::SettingsPath(), g_settings);
}

void ApplySettings() {
    SetMusicVolume(g_settings.musicVolume);
    kit::SetEffectsVolume(g_settings.effectsVolume);
    kit::SetKeepProportions(g_settings.keepProportions);
}

// Volumes move to the next step of ten in the direction asked, and stop at the ends.
int StepVolume(int volume, int direction) {
    const int stepped = direction > 0
                            ? (volume / kVolumeStep + 1) * kVolumeStep
                            : ((volume + kVolumeStep - 1) / kVolumeStep - 1) * kVolumeStep;
    return std::clamp(stepped, 0, 100);
}

void ChangeRow(int row, int direction) {
    switch (row) {
        case MusicRow:
            g_settings.musicVolume = StepVolume(g_settings.musicVolume, direction);
            break;
        case EffectsRow:
            g_settings.effectsVolume = StepVolume(g_settings.effectsVolume, direction);
            break;
        case FocusRow:
            g_settings.pauseOnFocusLoss = !g_settings.pauseOnFocusLoss;
            break;
        case FullscreenRow:
            kit::SetFullscreen(!kit::IsFullscreen());
            g_settings.fullscreen = kit::IsFullscreen();
            break;
        case ProportionsRow:
            g_settings.keepProportions = !g_settings.keepProportions;
            break;
        case HudRow:
            g_settings.strongHud = !g_settings.strongHud;
            break;
        default:
            return;
    }
    ApplySettings();
    SaveSettings();
}

void OpenSettings() {
    g_pause.pausedBeforeSettings = g_pause.paused;
    g_pause.settingsOpen = true;
}

void CloseSettings() {
    g_pause.settingsOpen = false;
}

void ReadSettingsControls() {
    if (Pressed(kit::key::Up) || PadPressed(kPadUp)) {
        g_pause.settingsRow = (g_pause.settingsRow + kRows - 1) % kRows;
    }
    if (Pressed(kit::key::Down) || PadPressed(kPadDown)) {
        g_pause.settingsRow = (g_pause.settingsRow + 1) % kRows;
    }
    if (Pressed(key::Left) || PadPressed(kPadLeft)) {
        ChangeRow(g_pause.settingsRow, -1);
    }
    if (Pressed(key::Right) || Pressed(key::Return) || PadPressed(kPadRight) || PadPressed(kPadA)) {
        ChangeRow(g_pause.settingsRow, +1);
    }
    if (Pressed(key::F1) || Pressed(kit::key::Escape) || PadPressed(kPadB) ||
        PadPressed(kPadStart)) {
        g_pause.escapeTaken = Pressed(kit::key::Escape);
        CloseSettings();
    }
}

// F11 in the kit toggles fullscreen behind the settings' back; the file follows.
void FollowFullscreen() {
    if (kit::IsFullscreen() == g_pause.fullscreenSeen) {
        return;
    }
    g_pause.fullscreenSeen = kit::IsFullscreen();
    if (g_pause.fullscreenSeen != g_settings.fullscreen) {
        g_settings.fullscreen = g_pause.fullscreenSeen;
        SaveSettings();
    }
}

bool SoulsOrRecordKept() {
    if (g_stats != nullptr && g_stats->record > 0.0) {
        return true;
    }
    for (const auto* list : {&g_objectList, &g_newObjects}) {
        for (const CObject* object : *list) {
            if (dynamic_cast<const CItem*>(object) != nullptr) {
                return true;
            }
        }
    }
    return false;
}

// ---- Drawing --------------------------------------------------------------------------------

const kit::Color kWhite = kit::GetColor(255, 255, 255);
const kit::Color kDim = kit::GetColor(170, 190, 210);
const kit::Color kChosen = kit::GetColor(255, 230, 120);

void DrawShade(int x1, int y1, int x2, int y2, int opacity) {
    kit::SetBlend(kit::Blend::Alpha, opacity);
    kit::DrawBox(x1, y1, x2, y2, kit::GetColor(0, 10, 30));
    kit::SetBlend(kit::Blend::None, 255);
}

// The controls in two columns.
const char* const kHelpLines[][2] = {
    {"Up / Down: steer", "Z or pad A: next boat"},
    {"P / Start: pause", "F1 / Back: settings"},
    {"F11: fullscreen", "Esc: quit"},
};
const char* const kSoulLine[] = {
    "A lost boat leaves a soul. Pass a blue one for speed,",
    "a red one for health. Max: this run   Record: all time",
};

// The controls and the souls, in a panel whose top is at `top`; returns its bottom.
int DrawHelpPanel(int top, int opacity) {
    constexpr int kLine = 22;
    const int left = 150;
    const int right = g_screenWidth - 150;
    const int bottom = top + 20 + kLine * 6;
    DrawShade(left, top, right, bottom, opacity);
    int y = top + 20;
    for (const auto& line : kHelpLines) {
        DrawAlignedText(left + 20, y, kWhite, g_fonts[0], -1, 1.0, 1.0, line[0]);
        DrawAlignedText(left + 250, y, kWhite, g_fonts[0], -1, 1.0, 1.0, line[1]);
        y += kLine;
    }
    y += kLine / 2;
    for (const char* line : kSoulLine) {
        DrawAlignedText(left + 20, y, kDim, g_fonts[0], -1, 1.0, 1.0, line);
        y += kLine;
    }
    return bottom;
}

std::string OnOff(bool on) {
    return on ? "on" : "off";
}

std::string RowText(int row) {
    switch (row) {
        case MusicRow:
            return "Music volume:  " + std::to_string(g_settings.musicVolume) + " %";
        case EffectsRow:
            return "Effects volume:  " + std::to_string(g_settings.effectsVolume) + " %";
        case FocusRow:
            return "Pause when the window loses focus:  " + OnOff(g_settings.pauseOnFocusLoss);
        case FullscreenRow:
            return "Fullscreen:  " + OnOff(kit::IsFullscreen());
        case ProportionsRow:
            return "Keep proportions in a window:  " + OnOff(g_settings.keepProportions);
        case HudRow:
            return "Stronger HUD:  " + OnOff(g_settings.strongHud);
        default:
            return "";
    }
}

void DrawSettings() {
    DrawShade(0, 0, g_screenWidth, g_screenHeight, 150);
    const int half = g_screenWidth / 2;
    DrawAlignedText(half, 60, kWhite, g_fonts[1], 0, 1.0, 1.0, "SETTINGS");
    int y = 120;
    for (int row = 0; row < kRows; ++row) {
        const bool chosen = row == g_pause.settingsRow;
        DrawAlignedText(half, y, chosen ? kChosen : kWhite, g_fonts[0], 0, 1.0, 1.0,
                        (chosen ? "> " : "") + RowText(row) + (chosen ? " <" : ""));
        y += 28;
    }
    DrawAlignedText(half, y + 10, kDim, g_fonts[0], 0, 1.0, 1.0,
                    "Up/Down: choose   Left/Right/Enter or A: change   F1/Esc or B: close");
    // Set where the game starts (--harbour, ROWCRAFT_HARBOUR, harbour= in the file): shown only.
    DrawAlignedText(half, g_screenHeight - 40, kDim, g_fonts[0], 0, 1.0, 1.0,
                    SharedSeasLine(g_fonts[0], g_screenWidth - 40));
    DrawHelpPanel(y + 40, 170);
}

void DrawPauseOverlay() {
    DrawShade(0, 0, g_screenWidth, g_screenHeight, 120);
    const int half = g_screenWidth / 2;
    DrawAlignedText(half, g_screenHeight / 2 - 30, kWhite, g_fonts[2], 0, 1.0, 1.0, "PAUSED");
    DrawAlignedText(half, g_screenHeight / 2 + 30, kWhite, g_fonts[0], 0, 1.0, 1.0,
                    "P / Start: resume   F1: settings   Esc: quit");
}

}  // namespace

// A long address measured and laid out every frame would cost the frame, and one too wide could
// never be drawn: the line is cut once for each text it is given.
const std::string& SharedSeasLine(int font, int width) {
    static std::string given;  // a cache of the text shown, not game state
    static std::string shown;
    const std::string text = SharedSeasText();
    if (text != given) {
        given = text;
        shown = text;
        std::size_t keep = text.size();
        while (keep > 0 && kit::GetTextWidth(font, shown) > width) {
            keep = keep * 3 / 4;
            while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
                --keep;  // never inside a UTF-8 character
            }
            shown = text.substr(0, keep) + "...";
        }
    }
    return shown;
}

void ResetPause() {
    g_pause = PauseState{};
    kit::SetSoundsPaused(false);
}

void DecideFirstRunHelp() {
    g_pause.helpShown = !SoulsOrRecordKept();
}

void LoadAndApplySettings(std::optional<bool> fullscreenThisRun) {
    g_settings = ReadSettings(records::SettingsPath());
    ApplySettings();
    int width = 0;
    int height = 0;
    if (kit::GetWindowedSize(&width, &height) &&
        (width != g_settings.windowWidth || height != g_settings.windowHeight)) {
        kit::SetWindowedSize(g_settings.windowWidth, g_settings.windowHeight);
    }
    kit::SetFullscreen(fullscreenThisRun.value_or(g_settings.fullscreen));
    g_pause.fullscreenSeen = kit::IsFullscreen();
}

void RememberWindow() {
    FollowFullscreen();
    int width = 0;
    int height = 0;
    if (!kit::GetWindowedSize(&width, &height)) {
        return;
    }
    width = std::clamp(width, kMinWindowSide, kMaxWindowSide);
    height = std::clamp(height, kMinWindowSide, kMaxWindowSide);
    if (width != g_settings.windowWidth || height != g_settings.windowHeight) {
        g_settings.windowWidth = width;
        g_settings.windowHeight = height;
        SaveSettings();
    }
}

bool ReadShellControls() {
    g_pause.escapeTaken = false;
    FollowFullscreen();
    if (g_pause.settingsOpen) {
        ReadSettingsControls();
        return g_pause.settingsOpen || g_pause.pausedBeforeSettings;
    }
    bool wanted = g_pause.paused;
    if (Pressed(key::P) || Pressed(key::Pause) || PadPressed(kPadStart)) {
        wanted = !wanted;
    }
    if (Pressed(key::F1) || PadPressed(kPadBack)) {
        OpenSettings();
        g_pause.pausedBeforeSettings = wanted;
        wanted = true;
    }
    if (g_settings.pauseOnFocusLoss && !kit::IsWindowActive()) {
        wanted = true;
    }
    return wanted;
}

void SetPaused(bool paused) {
    if (paused == g_pause.paused) {
        return;
    }
    g_pause.paused = paused;
    kit::LogLine(paused ? "pause: the game stands still" : "pause: the game goes on");
    kit::SetSoundsPaused(paused);
    HoldMusic(paused);
    if (!paused) {
        ReanchorPacing();
    }
}

bool EscapeQuits() {
    return !g_pause.settingsOpen && !g_pause.escapeTaken && g_keyHold[kit::key::Escape] == 1;
}

void WatchFirstRun() {
    if (!g_pause.helpShown) {
        return;
    }
    if (IsControlHeld(kit::key::Up, kPadUp) || IsControlHeld(kit::key::Down, kPadDown)) {
        g_pause.steered = true;
    }
    if (g_player == nullptr || g_player->dying != 0) {
        g_pause.boatLost = true;
    }
    if (g_pause.steered && g_pause.boatLost) {
        g_pause.helpShown = false;
    }
}

void DrawShell() {
    if (g_pause.settingsOpen) {
        DrawSettings();
    } else if (g_pause.paused) {
        DrawPauseOverlay();
    } else if (g_pause.helpShown) {
        DrawHelpPanel(g_screenHeight - 200, 140);
    }
    kit::SetBlend(kit::Blend::None, 255);
}
