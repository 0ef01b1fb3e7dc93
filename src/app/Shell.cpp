#include "app/Shell.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "app/Pacing.h"
#include "assets/Fonts.h"
#include "audio/Music.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "kit/Draw.h"
#include "kit/Host.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/Sound.h"
#include "kit/Text.h"
#include "records/PLStats.h"
#include "records/SaveLayout.h"
#include "records/Settings.h"
#include "screen/SeaCorner.h"
#include "seaclient/SharedSeas.h"
#include "world/Camera.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

PauseState g_pause;

namespace {

bool Pressed(int scanCode) {
    return g_input.keyHold[scanCode] == 1;
}
bool PadPressed(int bit) {
    return g_input.padHold[bit] == 1;
}

void SaveSettings() {
    WriteSettings(records::SettingsPath(), g_settings);
}

void ApplySettings() {
    SetMusicVolume(g_settings.musicVolume);
    kit::SetEffectsVolume(g_settings.effectsVolume);
    kit::SetKeepProportions(g_settings.keepProportions);
}

// The settings' rows are the table's (records/Settings.h): a change takes effect and is kept
// at once.
void ChangeRow(int row, int direction) {
    const auto rows = SettingsRows();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    rows[row]->Change(g_settings, direction);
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
    const int rowCount = static_cast<int>(SettingsRows().size());
    if (Pressed(kit::key::Up) || PadPressed(kit::pad::Up)) {
        g_pause.settingsRow = (g_pause.settingsRow + rowCount - 1) % rowCount;
    }
    if (Pressed(kit::key::Down) || PadPressed(kit::pad::Down)) {
        g_pause.settingsRow = (g_pause.settingsRow + 1) % rowCount;
    }
    if (Pressed(kit::key::Left) || PadPressed(kit::pad::Left)) {
        ChangeRow(g_pause.settingsRow, -1);
    }
    if (Pressed(kit::key::Right) || Pressed(kit::key::Return) || PadPressed(kit::pad::Right) ||
        PadPressed(kit::pad::A)) {
        ChangeRow(g_pause.settingsRow, +1);
    }
    if (Pressed(kit::key::F1) || Pressed(kit::key::Escape) || PadPressed(kit::pad::B) ||
        PadPressed(kit::pad::Start)) {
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
    for (const auto* list : {&g_world.objectList, &g_world.newObjects}) {
        for (const CObject* object : *list) {
            if (OwnerOf(*object) != SoulOwner::NotASoul) {
                return true;
            }
        }
    }
    return false;
}

// ---- Drawing --------------------------------------------------------------------------------
// The menus are drawn after the whole world (the HUD and the banner included) over a dimmed
// picture, and only one is up at a time: a rock sailing by passes under them.

const kit::Color kWhite = kit::GetColor(255, 255, 255);
const kit::Color kDim = kit::GetColor(170, 190, 210);
const kit::Color kChosen = kit::GetColor(255, 230, 120);

constexpr int kLine = 20;
constexpr int kPictureDim = 140;  // the world under a menu
constexpr int kPanelOpacity = 215;

void DrawShade(int x1, int y1, int x2, int y2, int opacity) {
    kit::SetBlend(kit::Blend::Alpha, opacity);
    kit::DrawBox(x1, y1, x2, y2, kit::GetColor(0, 10, 30));
    kit::SetBlend(kit::Blend::None, 255);
}

// The controls in three columns. Escape quits only where there is something to quit (not in a
// page), and only there is it shown.
const char* const kQuitControl = "Esc: quit";
const char* const kControls[][3] = {
    {"Up / Down: steer", "Z or pad A: next boat", "P / Start: pause"},
    {"F1 / Back: settings", "F11: fullscreen", kQuitControl},
};
const char* const kSoulLines[] = {
    "A lost boat leaves a soul: pass a blue one for speed, a red one for health.",
    "The first boats are short: each lost boat makes the next go further.",
    "Max: this run's best    Record: the best of all time",
};

// The controls from `left` in columns `column` apart, the first line centred on `y`; returns
// the centre of the line after them.
int DrawControls(int left, int column, int y) {
    for (const auto& line : kControls) {
        for (int at = 0; at < 3; ++at) {
            if (line[at] == kQuitControl && !kit::PlayerCanQuitHost()) {
                continue;
            }
            DrawAlignedText(left + at * column, y, kWhite, g_fonts[0], -1, 1.0, 1.0, line[at]);
        }
        y += kLine;
    }
    return y;
}

// First run: the controls and the souls, in the sky between the HUD's gauges and the sea, where
// no boat sails and no soul lies.
void DrawHelpPanel() {
    constexpr int kTop = 138;
    constexpr int kMargin = 30;
    const int bottom = std::max(kTop + 5 * kLine + 10,
                                static_cast<int>(g_world.view.seaTop - g_world.view.cameraY) - 2);
    DrawShade(kMargin, kTop, g_screenWidth - kMargin, bottom, 170);
    int y = DrawControls(kMargin + 20, (g_screenWidth - 2 * kMargin) / 3, kTop + 14);
    y += 4;
    for (const char* line : kSoulLines) {
        DrawAlignedText(g_screenWidth / 2, y, kDim, g_fonts[0], 0, 1.0, 1.0, line);
        y += kLine;
    }
}

// One panel: the settings, how to change them, the controls and whether the seas are shared.
void DrawSettings() {
    constexpr int kMargin = 70;
    constexpr int kTop = 30;
    DrawShade(0, 0, g_screenWidth, g_screenHeight, kPictureDim);
    DrawShade(kMargin, kTop, g_screenWidth - kMargin, g_screenHeight - kTop, kPanelOpacity);
    const int half = g_screenWidth / 2;
    DrawAlignedText(half, kTop + 35, kWhite, g_fonts[1], 0, 1.0, 1.0, "SETTINGS");
    int y = kTop + 85;
    const auto rows = SettingsRows();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const bool chosen = row == g_pause.settingsRow;
        DrawAlignedText(
            half, y, chosen ? kChosen : kWhite, g_fonts[0], 0, 1.0, 1.0,
            (chosen ? "> " : "") + rows[row]->RowText(g_settings) + (chosen ? " <" : ""));
        y += 28;
    }
    DrawAlignedText(half, y + 6, kDim, g_fonts[0], 0, 1.0, 1.0,
                    "Up/Down: choose   Left/Right/Enter or A: change   F1/Esc or B: close");
    DrawAlignedText(half, y + 56, kWhite, g_fonts[1], 0, 1.0, 1.0, "CONTROLS");
    DrawControls(kMargin + 30, (g_screenWidth - 2 * kMargin - 30) / 3, y + 96);
    // Set where the game starts (--harbour, ROWCRAFT_HARBOUR, harbour= in the file): shown only.
    DrawAlignedText(half, g_screenHeight - kTop - 30, kDim, g_fonts[0], 0, 1.0, 1.0,
                    SharedSeasLine(g_fonts[0], g_screenWidth - 2 * kMargin - 20));
}

// Above the middle of the screen, where the end banner stands, and under the HUD's gauges.
void DrawPauseOverlay() {
    constexpr int kTop = 142;
    constexpr int kBottom = 242;
    DrawShade(0, 0, g_screenWidth, g_screenHeight, kPictureDim);
    DrawShade(150, kTop, g_screenWidth - 150, kBottom, kPanelOpacity);
    const int half = g_screenWidth / 2;
    DrawAlignedText(half, kTop + 38, kWhite, g_fonts[2], 0, 1.0, 1.0, "PAUSED");
    std::string controls = "P / Start: resume   F1: settings";
    if (kit::PlayerCanQuitHost()) {
        controls += std::string("   ") + kQuitControl;
    }
    DrawAlignedText(half, kBottom - 20, kWhite, g_fonts[0], 0, 1.0, 1.0, controls);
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
    if (Pressed(kit::key::P) || Pressed(kit::key::Pause) || PadPressed(kit::pad::Start)) {
        wanted = !wanted;
    }
    if (Pressed(kit::key::F1) || PadPressed(kit::pad::Back)) {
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
    return kit::PlayerCanQuitHost() && !g_pause.settingsOpen && !g_pause.escapeTaken &&
           g_input.keyHold[kit::key::Escape] == 1;
}

void WatchFirstRun() {
    if (!g_pause.helpShown) {
        return;
    }
    if (IsControlHeld(kit::key::Up, kit::pad::Up) ||
        IsControlHeld(kit::key::Down, kit::pad::Down)) {
        g_pause.steered = true;
    }
    if (g_world.player == nullptr || g_world.player->dying != 0) {
        g_pause.boatLost = true;
    }
    if (g_pause.steered && g_pause.boatLost) {
        g_pause.helpShown = false;
    }
}

void DrawShell() {
    DrawSharedSeasCorner();  // part of the picture: a menu dims it like the rest
    if (g_pause.settingsOpen) {
        DrawSettings();
    } else if (g_pause.paused) {
        DrawPauseOverlay();
    } else if (g_pause.helpShown) {
        DrawHelpPanel();
    }
    kit::SetBlend(kit::Blend::None, 255);
}
