#include "base/ErrorReport.h"

#include <set>
#include <vector>

#include "base/Folders.h"
#include "kit/Clock.h"
#include "kit/Host.h"
#include "kit/Kit.h"
#include "kit/Log.h"
#include "kit/MessageBox.h"
#include "kit/Sound.h"

namespace {

const char* const kMark = "★実行エラー★";

struct Reports {
    bool gathering = false;
    std::vector<std::string> waiting;
    std::set<std::string> shown;
};
Reports g_reports;

// Plays the error sound to its end, keeping the window alive meanwhile; a closed window cuts
// the wait short. A page only starts it: its sound plays while the browser has its thread back.
void PlayErrorSoundBlocking() {
    const std::string sound = ResPath("sound/error.wav");
    if (kit::PlayOneOffSound(sound) == -1) {
        return;
    }
    kit::LogLine("error sound: " + sound);
    if (!kit::HostLetsGameWait()) {
        return;
    }
    while (kit::IsOneOffSoundPlaying()) {
        if (kit::ProcessMessages() == -1) {
            return;
        }
        kit::SleepMs(1);
    }
}

// Each message under the marked line, its own lines indented alike.
std::string BoxText(const std::vector<std::string>& messages) {
    std::string text = kMark;
    for (const std::string& message : messages) {
        text += "\n ";
        for (char c : message) {
            text += c;
            if (c == '\n') {
                text += ' ';
            }
        }
    }
    return text;
}

void Show(const std::vector<std::string>& messages) {
    PlayErrorSoundBlocking();
    kit::ShowErrorBox("Error!!", BoxText(messages), true);
}

}  // namespace

void ReportError(const std::string& message) {
    kit::LogLine(std::string(kMark) + " " + message + "\n");
    if (!g_reports.shown.insert(message).second) {
        kit::LogLine(std::string(kMark) + " told before in this run, so no box again\n");
        return;
    }
    if (g_reports.gathering) {
        g_reports.waiting.push_back(message);
        return;
    }
    Show({message});
}

void GatherReports() {
    g_reports.gathering = true;
}

void ShowGatheredReports() {
    g_reports.gathering = false;
    std::vector<std::string> messages;
    messages.swap(g_reports.waiting);
    if (!messages.empty()) {
        Show(messages);
    }
}

void ResetErrorReports() {
    g_reports = Reports();
}
