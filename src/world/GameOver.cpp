#include "world/GameOver.h"

#include "assets/Fonts.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "base/NumberText.h"
#include "kit/Input.h"
#include "kit/Log.h"
#include "world/RecordSource.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// The hint's centre below the banner's, clear of the banner's glyphs at their drawn size.
constexpr int kHintBelowBanner = 64;
constexpr int kRecordBelowBanner = 104;

bool RestartHeld() {
    return IsControlHeld(kit::key::Z, kit::pad::A);
}

}  // namespace

CGameOver::CGameOver(std::int32_t wasDestroyed, double px, double py) : destroyed(wasDestroyed) {
    x = px;
    y = py;
    // The statistics raise the record in the pass after the loss, so the banner keeps the one
    // it met and watches for it to rise.
    recordBefore = LentRecord();
    StopMusic();
    jingle = StartSound("otioti02", 1.5, 1.0, 0.0);
    // With ROWCRAFT_LOG set, a watcher (the play-through in X) can follow the boats without
    // timing the screen.
    kit::LogLine(std::string("boat ended: ") + (destroyed == 1 ? "sunk" : "out of power"));
}

void CGameOver::Update() {
    const bool asked = RestartHeld();
    if (asked || age >= kGameOverWait) {
        kit::LogLine(asked ? "next boat: asked for" : "next boat: after the wait");
        LaunchBoat();
        // Only a player who asked to go on cuts the jingle short.
        if (age < kGameOverWait && jingle != nullptr && jingle->dying == 0) {
            jingle->dying = 1;
        }
        Retire();
    }
    if (jingle != nullptr && jingle->dying != 0) {
        jingle = nullptr;
    }
    if (!recordCheered && !RecordText().empty()) {
        recordCheered = true;
        StartSound("record01", 1.0, 1.0, 0.0);
        kit::LogLine(RecordText());
    }
}

std::string CGameOver::Text() const {
    return destroyed == 1 ? "撃  沈" : "沈  没";
}

std::string CGameOver::HintText() const {
    const char* what = destroyed == 1 ? "Sunk" : "Out of power";
    const char* control = g_input.lastDevice == 0 ? "Z" : "A / Cross";
    return std::string(what) + " — " + control + ": next boat";
}

std::string CGameOver::RecordText() const {
    const double record = LentRecord();
    return record > recordBefore ? "New record: " + DistanceText(record) : std::string();
}

void CGameOver::Draw() {
    const int centreX = g_screenWidth / 2;
    const int centreY = g_screenHeight / 2;
    DrawAlignedText(centreX, centreY, kit::GetColor(255, 100, 100), g_fonts[2], 0, 1.5, 1.5,
                    Text());
    DrawAlignedText(centreX, centreY + kHintBelowBanner, kit::GetColor(255, 255, 255), g_fonts[0],
                    0, 1.0, 1.0, HintText());
    const std::string record = RecordText();
    if (!record.empty()) {
        DrawAlignedText(centreX, centreY + kRecordBelowBanner, kit::GetColor(255, 225, 110),
                        g_fonts[1], 0, 1.0, 1.0, record);
    }
}
