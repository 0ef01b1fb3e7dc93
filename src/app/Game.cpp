#include "app/Game.h"

#include "app/FramePass.h"
#include "app/Pacing.h"
#include "app/Shell.h"
#include "assets/Fonts.h"
#include "assets/Images.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/ErrorReport.h"
#include "base/Folders.h"
#include "base/InputState.h"
#include "kit/Files.h"
#include "kit/Kit.h"
#include "kit/Random.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/Settings.h"
#include "screen/Hud.h"
#include "world/Camera.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// A quit (window closed, SIGINT, SIGTERM) cuts a long load short; the game then ends at once.
bool NoQuitYet() {
    return kit::ProcessMessages() != -1;
}

}  // namespace

void ResetGame(std::uint32_t seed) {
    ResetWorld();
    ResetInput();
    ResetPacing();
    ResetMusic();
    ResetSaves();
    ResetSettings();
    ResetPause();
    ResetErrorReports();
    ResetFrameCount();
    ResetQuitRequest();
    kit::SeedRandom(seed);
}

int InitGame() {
    // What goes wrong while starting is told in one box at the end, not one box after another.
    GatherReports();
    kit::MakeFolder(SaveFolder());
    if (kit::GetPathKind(SaveFolder()) != kit::PathKind::Folder) {
        ReportError(
            "セーブデータのフォルダの作成に失敗しました\n"
            "The save folder could not be made: souls and the record of this run will not be "
            "kept.");
    }
    LoadMusicList();
    LoadSounds();
    LoadFonts();
    LoadImages();
    LoadBackgrounds();
    DeriveImages();
    g_stats = new CPLStats();
    LendHudDrawer(DrawHud);
    AddObject(g_stats);
    if (!LoadItems(NoQuitYet)) {
        ReportError(
            "The saved souls do not fit in the memory this game may use; the souls file "
            "is left as it is.");
        ShowGatheredReports();
        return kExitSoulsDoNotFit;
    }
    LaunchBoat();
    DecideFirstRunHelp();
    ShowGatheredReports();
    return 0;
}
