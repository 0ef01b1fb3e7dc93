#include "app/ErrorReport.h"

#include <cstdio>

#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/MessageBox.h"
#include "kit/Sound.h"

namespace {

const char* const kErrorSound = "./res/sound/error.wav";

// Plays the error sound to its end, keeping the window alive meanwhile; a closed window cuts
// the wait short.
void PlayErrorSoundBlocking() {
    if (kit::PlayOneOffSound(kErrorSound) == -1) {
        return;
    }
    while (kit::IsOneOffSoundPlaying()) {
        if (kit::ProcessMessages() == -1) {
            return;
        }
        kit::SleepMs(1);
    }
}

// Zero-padding formats by padded width 1..7; other widths are not padded.
const char* const kPaddedFormats[] = {"%01d", "%02d", "%03d", "%04d", "%05d", "%06d", "%07d"};

}  // namespace

void ReportError(const std::string& message) {
    kit::LogLine("★実行エラー★ " + message + "\n");
    PlayErrorSoundBlocking();
    kit::ShowErrorBox("Error!!", "★実行エラー★\n " + message, true);
}

std::string NumberToText(std::int32_t value, std::int32_t digits) {
    constexpr std::int32_t kMaxDigits = 15;
    const std::int32_t width = (digits < kMaxDigits ? digits : kMaxDigits) + (value < 0 ? 1 : 0);
    const char* format = width >= 1 && width <= 7 ? kPaddedFormats[width - 1] : "%d";
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}
