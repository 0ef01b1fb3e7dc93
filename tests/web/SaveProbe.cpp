// The game's saves in a browser page without the game's window: the tests beside this file load
// it in headless chromium through web/storage.js, have it lose a boat (a soul and the record), set
// the music's volume, and read it all back after a reload or in a second tab. It keeps the game's
// order (the folder is claimed before anything in it is read) and says what the game would show:
// each report is one console line.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "base/Folders.h"
#include "kit/Files.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/Settings.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// Held for the page's life, as the game holds its lock for the run.
SaveFolderLock saveLock;
SaveFolderClaim claim = SaveFolderClaim::Unlocked;

const char* ClaimName() {
    switch (claim) {
        case SaveFolderClaim::Claimed:
            return "claimed";
        case SaveFolderClaim::InUse:
            return "in use";
        default:
            return "unlocked";
    }
}

int SoulsInTheWorld() {
    int souls = 0;
    for (const auto* list : {&g_world.objectList, &g_world.newObjects}) {
        for (const CObject* object : *list) {
            souls += object->category == kCategoryItem ? 1 : 0;
        }
    }
    return souls;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void ProbeReport() {
    const Settings settings = ReadSettings(records::SettingsPath());
    std::printf("probe: claim=%s record=%.1f souls=%d music=%d unsaved=%s\n", ClaimName(),
                g_stats != nullptr ? g_stats->record : -1.0, SoulsInTheWorld(),
                settings.musicVolume, UnsavedText().c_str());
    std::fflush(stdout);
}

// A boat lost at `distance`: its soul stays on the sea and the record is kept, as the game
// saves them.
EMSCRIPTEN_KEEPALIVE void ProbeLoseBoat(double distance) {
    AddObject(new CItem(distance, 240.0, 0, 0));
    if (distance > g_stats->record) {
        g_stats->record = distance;
    }
    SaveStats(*g_stats);
    SaveItems();
}

EMSCRIPTEN_KEEPALIVE void ProbeSetMusicVolume(int volume) {
    Settings settings = ReadSettings(records::SettingsPath());
    settings.musicVolume = volume;
    WriteSettings(records::SettingsPath(), settings);
}

}  // extern "C"

int main() {
    kit::MakeFolder(SaveFolder());
    claim = ClaimSaveFolder(saveLock);
    g_stats = new CPLStats();
    AddObject(g_stats);
    // The game ends here; the probe goes on, so that a test can try to write from this tab.
    if (claim == SaveFolderClaim::InUse) {
        std::printf("probe: the game is open elsewhere\n");
        ProbeReport();
        return 0;
    }
    LoadStats(*g_stats);
    LoadItems();
    ProbeReport();
    return 0;
}
