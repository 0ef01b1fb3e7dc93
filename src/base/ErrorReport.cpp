#include "base/ErrorReport.h"

#include "base/Folders.h"
#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/MessageBox.h"
#include "kit/Sound.h"

namespace {

// Plays the error sound to its end, keeping the window alive meanwhile; a closed window cuts
// the wait short.
void PlayErrorSoundBlocking() {
    if (kit::PlayOneOffSound(ResPath("sound/error.wav")) == -1) {
        return;
    }
    while (kit::IsOneOffSoundPlaying()) {
        if (kit::ProcessMessages() == -1) {
            return;
        }
        kit::SleepMs(1);
    }
}

}  // namespace

void ReportError(const std::string& message) {
    kit::LogLine("★実行エラー★ " + message + "\n");
    PlayErrorSoundBlocking();
    kit::ShowErrorBox("Error!!", "★実行エラー★\n " + message, true);
}
