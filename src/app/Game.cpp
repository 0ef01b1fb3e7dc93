#include "app/Game.h"

#include <unistd.h>

#include <chrono>

#include "app/FramePass.h"
#include "app/FrameStats.h"
#include "app/Pacing.h"
#include "app/ReplayRecorder.h"
#include "app/Shell.h"
#include "assets/Fonts.h"
#include "assets/Images.h"
#include "audio/MidiPlayer.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/ErrorReport.h"
#include "base/InputState.h"
#include "kit/Files.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/Random.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/Settings.h"
#include "world/Camera.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"

std::int32_t g_quitRequested = 0;

namespace {

constexpr const char* kSaveFolder = "./save";

// A second copy started on a save folder in use ends with EX_TEMPFAIL from <sysexits.h>: not a
// broken install (those end with 255) but a try-again-later, once the other copy has ended.
constexpr int kExitSaveFolderInUse = 75;

bool OpenMidiDevice() {
    return MidiPlayer::Get().OpenDevice() == 0;
}

void CloseMidiDevice() {
    MidiPlayer::Get().CloseDevice();
}

// A new game every run; the seed is kept so that a recording can replay it.
std::uint32_t ChooseSeed() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32) ^ getpid());
}

// The game's own watcher: the frame statistics and the recording, if one was asked for.
class GameWatcher : public PassWatcher {
public:
    explicit GameWatcher(ReplayRecorder& recorder) : recorder_(recorder) {}
    void PassStarting() override { stats.StepStarted(); }
    void InputRead() override { recorder_.RecordFrame(); }
    void WorkEnded(bool drawn) override {
        recorder_.PassEnded();
        stats.WorkEnded(drawn);
    }
    void Paced(bool onSlot) override { stats.Paced(onSlot); }

    FrameStats stats;

private:
    ReplayRecorder& recorder_;
};

// The save folder is this run's before anything in it is read; false when another copy has it.
bool ClaimSaves(SaveFolderLock& lock) {
    kit::MakeFolder(kSaveFolder);  // InitGame says so if it cannot be made
    if (ClaimSaveFolder(lock) != SaveFolderClaim::InUse) {
        return true;
    }
    kit::ShowErrorBox("Error!!",
                      "rowcraft はすでに起動しています！\n"
                      "同じセーブデータを使うゲームは一度に一つだけです。\n"
                      "rowcraft is already running with this save folder.",
                      false);
    return false;
}

// A quit (window closed, SIGINT, SIGTERM) cuts a long load short; the game then ends at once.
bool NoQuitYet() {
    return kit::ProcessMessages() != -1;
}

void Shutdown() {
    SaveAtExit();
    FinishSaves();
    // Nothing runs after this, but what the lists own is freed so that a leak checker sees a
    // clean exit rather than every soul of the run.
    ClearWorld();
    ClearSoundInstances();
    CloseMidiDevice();
    ReleaseMidiPlayer();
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
    kit::SeedRandom(seed);
    g_frameCount = 0;
    g_quitRequested = 0;
}

int InitGame() {
    // What goes wrong while starting is told in one box at the end, not one box after another.
    GatherReports();
    kit::MakeFolder(kSaveFolder);
    if (kit::GetPathKind(kSaveFolder) != kit::PathKind::Folder) {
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
    AddObject(g_stats);
    LoadItems(NoQuitYet);
    g_player = new CPlayer();
    AddObject(g_player);
    DecideFirstRunHelp();
    ShowGatheredReports();
    return 0;
}

int RunGame() {
    BindMidiPlayer();
    if (!OpenMidiDevice()) {
        kit::ShowErrorBox("Error!!",
                          "GuruguruSMF の初期化に失敗しました！\n"
                          "The music device could not be started, so the game cannot run.",
                          false);
        kit::Shutdown();
        return -1;
    }
    const std::uint32_t seed = ChooseSeed();
    ResetGame(seed);
    SaveFolderLock saveLock;  // held until the very end, after the exit write
    if (!ClaimSaves(saveLock)) {
        CloseMidiDevice();
        ReleaseMidiPlayer();
        kit::Shutdown();
        return kExitSaveFolderInUse;
    }
    LoadAndApplySettings();
    ReplayRecorder recorder(seed);
    InitGame();
    GameWatcher watcher(recorder);
    while (RunPass(watcher)) {
    }
    RememberWindow();
    Shutdown();
    recorder.Finish();
    watcher.stats.Report();
    kit::Shutdown();
    return 0;
}
