#include "app/FramePass.h"

#include "app/Game.h"
#include "app/Pacing.h"
#include "assets/Images.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "records/SaveFiles.h"
#include "world/Camera.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"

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
}

void DrawWorld() {
    DrawScenery();
    DrawObjects();
}

void StepAudio() {
    UpdateMusic();
    UpdateSounds(CameraCentreX(), CameraCentreY());
}

}  // namespace

bool RunPass(PassWatcher& watcher) {
    watcher.PassStarting();
    UpdateInput();
    watcher.InputRead();
    const bool drawn = watcher.DrawsPass(PacingDrawsThisPass());
    StepWorld(watcher.CollideAllPairs());
    if (drawn) {
        DrawWorld();
    }
    StepAudio();
    if (drawn) {
        watcher.PictureDrawn();
        kit::Present();
    }
    if (g_keyHold[kit::key::Escape] == 1) {
        g_quitRequested = 1;
    }
    watcher.WorkEnded(drawn);
    WaitNextFrame();
    watcher.Paced(g_lateFrames == 0);
    if (kit::ProcessMessages() == -1 || g_quitRequested != 0) {
        return false;
    }
    ++g_frameCount;
    return true;
}
