#include "app/Play.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/FramePass.h"
#include "app/FrameStats.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "app/Shell.h"
#include "audio/MidiPlayer.h"
#include "base/Folders.h"
#include "kit/Host.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "seaclient/SharedSeas.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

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
    explicit GameWatcher(RunRecorder* recorder) : recorder_(recorder) {}
    void PassStarting() override { stats.StepStarted(); }
    void InputRead() override {
        if (recorder_ != nullptr) {
            recorder_->RecordFrame();
        }
    }
    std::vector<records::ItemRow> SharedSoulsJoining() override {
        std::vector<records::ItemRow> souls = PassWatcher::SharedSoulsJoining();
        if (recorder_ != nullptr) {
            recorder_->RecordSharedSouls(souls);
        }
        return souls;
    }
    void WorkEnded(bool drawn) override {
        if (recorder_ != nullptr) {
            recorder_->PassEnded();
        }
        stats.WorkEnded(drawn);
    }
    void Paced(bool onSlot) override { stats.Paced(onSlot); }

    FrameStats stats;

private:
    RunRecorder* recorder_;
};

// The save folder is this run's before anything in it is read; false when another copy has it.
bool ClaimSaves(SaveFolderLock& lock) {
    kit::MakeFolder(SaveFolder());  // InitGame says so if it cannot be made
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

// The run being played, for the lost-display routine (which the kit calls without context):
// wiring set by RunGame while the run is played, not state of the game.
RunSession* g_playedRun = nullptr;

// The display went away mid-run: the run ends as at a quit, by its own End, and the process
// with it. The kit calls this from inside the message pump or the present, between the steps
// of a pass, where the world lists are whole; the save worker may be mid-write, and the end of
// the run waits for it as at a quit.
void EndRunForLostDisplay() {
    if (g_playedRun != nullptr) {
        g_playedRun->End(/*processEnds=*/true);
    }
}

// What a run keeps from its start to its end. It lives on the heap: in a browser the loop
// outlives RunGame's stack. Members end in the reverse order: the recording, the run, and last
// the save folder's lock, held until after the exit write.
struct PlayedRun {
    explicit PlayedRun(std::uint32_t seed, RunSession::Music music) : run(seed, music) {}
    SaveFolderLock saveLock;
    RunSession run;
    std::unique_ptr<RunRecorder> recorder;
    std::optional<GameWatcher> watcher;
    int started = 0;
    // Seen only by the page's tests: whether a boat sailed in the last pass, and how many boats
    // have set off, so that a test can tell a boat that ended under its hand from one that
    // did not answer.
    bool boatSailing = false;
    double boatsSailed = 0.0;
    double boatsLost = 0.0;
    bool firstPassReported = false;
};

// Our souls on the sea and the record as the exit write would keep them, for the page's tests to
// find again after a reload: told at the first pass, at the pass a boat is lost and at each write
// for a page that may go. Counted only then, as a sea may hold very many.
void ReportKept() {
    if (!kit::HostReadsState()) {
        return;
    }
    double souls = 0.0;
    for (const auto* list : {&g_world.objectList, &g_world.newObjects}) {
        for (const CObject* object : *list) {
            souls += OwnerOf(*object) == SoulOwner::Ours ? 1.0 : 0.0;
        }
    }
    double record = g_stats != nullptr ? g_stats->record : 0.0;
    if (double unsaved = 0.0; g_stats != nullptr && g_stats->UnsavedRecord(&unsaved)) {
        record = std::max(record, unsaved);
    }
    kit::ReportState("ourSouls", souls);
    kit::ReportState("record", record);
}

// The boat as the page's tests read it; a boat that has ended (or is ending) is not sailing.
void ReportBoat(PlayedRun& played) {
    const CPlayer* boat = g_world.player;
    const bool sailing = boat != nullptr && boat->dying == 0;
    if (sailing && !played.boatSailing) {
        played.boatsSailed += 1.0;
    }
    const bool lost = played.boatSailing && !sailing;
    played.boatSailing = sailing;
    if (lost || !played.firstPassReported) {
        played.boatsLost += lost ? 1.0 : 0.0;
        played.firstPassReported = true;
        ReportKept();
        kit::ReportState("boatsLost", played.boatsLost);
    }
    kit::ReportState("boatSailing", sailing ? 1.0 : 0.0);
    kit::ReportState("boatsSailed", played.boatsSailed);
    if (boat != nullptr) {
        kit::ReportState("boatY", boat->y);
        kit::ReportState("boatVy", boat->vy);
    }
}

bool PlayOnePass(PlayedRun& played) {
    const bool goesOn = played.started == 0 && RunPass(*played.watcher);
    ReportBoat(played);
    kit::ReportState("frame", static_cast<double>(g_frameCount));
    return goesOn;
}

void EndPlayedRun(PlayedRun& played) {
    kit::KeepBeforeHostGoes(nullptr);
    kit::OnLostDisplay(nullptr);
    g_playedRun = nullptr;
    RememberWindow();
    played.run.End(/*processEnds=*/true);
    CloseMidiDevice();
    ReleaseMidiPlayer();
    if (played.recorder != nullptr) {
        played.recorder->Finish();
    }
    played.watcher->stats.Report();
    kit::Shutdown();
}

}  // namespace

int RunGame(std::optional<bool> fullscreen, const MakeRunRecorder& makeRecorder) {
    BindMidiPlayer();
    const bool music = OpenMidiDevice();
    if (!music && !kit::PlaysWithoutMusicDevice()) {
        kit::ShowErrorBox("Error!!",
                          "GuruguruSMF の初期化に失敗しました！\n"
                          "The music device could not be started, so the game cannot run.",
                          false);
        kit::Shutdown();
        return -1;
    }
    const std::uint32_t seed = ChooseSeed();
    auto played = std::make_shared<PlayedRun>(
        seed, music ? RunSession::Music::Player : RunSession::Music::NoPlayer);
    if (!ClaimSaves(played->saveLock)) {
        CloseMidiDevice();
        ReleaseMidiPlayer();
        kit::Shutdown();
        return kExitSaveFolderInUse;
    }
    LoadAndApplySettings(fullscreen);
    const std::string harbour = HarbourOfThisRun();
    played->run.ShareSeas(harbour);
    if (makeRecorder) {
        played->recorder = makeRecorder(seed, !harbour.empty());
    }
    // A sea too large for the memory allowed ends the run before its first frame, rather than
    // letting the player sail a sea missing souls that would never be saved.
    played->started = played->run.Load();
    played->watcher.emplace(played->recorder.get());
    // Only once the souls are loaded: a display lost during start-up ends the run before
    // anything was played, with the saves as they were. Cleared before the exit write, which so
    // happens once.
    if (played->started == 0) {
        g_playedRun = &played->run;
        kit::OnLostDisplay(EndRunForLostDisplay);
        kit::KeepBeforeHostGoes([played = played.get()] {
            played->run.WriteSavesForNow();
            ReportKept();
        });
    }
    kit::RunFrames([played] { return PlayOnePass(*played); }, [played] { EndPlayedRun(*played); });
    return played->started;
}
