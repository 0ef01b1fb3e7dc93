/*
 * Gives the desktop's fixed answers: passes run in a plain loop on the caller's thread, and
 * reported numbers are dropped.
 */
#include "kit/Host.h"

namespace kit {

void RunFrames(std::function<bool()> pass, std::function<void()> ended) {
    while (pass()) {
    }
    ended();
}

bool HostPacesFrames() {
    return false;
}

bool IsLastPassOfFrame() {
    return true;
}

bool AudioUnlocked() {
    return true;
}

bool PlaysWithoutMusicDevice() {
    return false;
}

void ReportState(const char* /*name*/, double /*value*/) {}

}  // namespace kit
