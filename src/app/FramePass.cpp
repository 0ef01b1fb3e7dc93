/*
 * Runs one frame from input to pacing, calling the watcher at fixed points between the steps. The
 * pause is decided once, after the input, and that one answer gates the world's step, the effects
 * and the frame counter. Drawing is decided separately, so a pass can step the world without
 * showing it.
 */
#include "app/FramePass.h"

#include "app/Pacing.h"
#include "app/Shell.h"
#include "assets/Images.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "kit/Kit.h"
#include "records/SaveFiles.h"
#include "seaclient/SharedSeas.h"
#include "world/Camera.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"

std::int32_t g_quitRequested = 0;

namespace {

// Rock spawner, update, collide, then the saves: everything that changes the world.
void StepWorld(bool allPairs) {
    SpawnRocks();
    UpdateObjects();
    if (allPairs) {
        CollideObjectsAllPairs();
    } else {
        CollideObjects();
    }
    UpdateSaves();
    TradeWithHarbour();
}

void DrawWorld() {
    DrawScenery();
    DrawObjects();
}

// While paused the effects hold where they are; the music only dims.
void StepAudio(bool paused) {
    UpdateMusic();
    if (!paused) {
        UpdateSounds(CameraCentreX(), CameraCentreY());
    }
}

}  // namespace

std::vector<records::ItemRow> PassWatcher::SharedSoulsJoining() {
    return TakeArrivedSharedSouls();
}

bool RunPass(PassWatcher& watcher) {
    watcher.PassStarting();
    UpdateInput();
    const bool paused = watcher.PauseThisPass(ReadShellControls());
    SetPaused(paused);
    watcher.InputRead();
    const bool drawn = watcher.DrawsPass(PacingDrawsThisPass());
    if (!paused) {
        JoinSharedSouls(watcher.SharedSoulsJoining());
        StepWorld(watcher.CollideAllPairs());
        WatchFirstRun();
    }
    if (drawn) {
        DrawWorld();
        DrawShell();
    }
    StepAudio(paused);
    if (drawn) {
        watcher.PictureDrawn();
        kit::Present();
    }
    // Only notes the wish: the pass is still paced and reported to the watcher before the loop
    // ends.
    if (EscapeQuits()) {
        g_quitRequested = 1;
    }
    watcher.WorkEnded(drawn);
    WaitNextFrame();
    watcher.Paced(g_lateFrames == 0);
    // The messages are handled first, even when a quit is already noted.
    if (kit::ProcessMessages() == -1 || g_quitRequested != 0) {
        return false;
    }
    if (!paused) {
        ++g_frameCount;
    }
    return true;
}

// RunPass never clears the flag, so without this a second loop in the same process would end after
// its first pass.
void ResetQuitRequest() {
    g_quitRequested = 0;
}
