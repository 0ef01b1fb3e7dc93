/*
 * Runs the game's passes in a plain blocking loop and answers the questions about the host with
 * constants, as no browser paces or holds the program here.
 */
#include "kit/Host.h"

namespace kit {

// Returns only after a pass has given false and `ended` has run.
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

bool PlayerCanQuitHost() {
    return true;
}

bool HostKeepsFullscreen() {
    return false;
}

bool HostIsFullscreen() {
    return false;
}

void SetHostFullscreen(bool /*fullscreen*/) {}

bool HostLetsGameWait() {
    return true;
}

void KeepBeforeHostGoes(std::function<void()> /*keep*/) {}

void ReportState(const char* /*name*/, double /*value*/) {}

bool HostReadsState() {
    return false;
}

}  // namespace kit
