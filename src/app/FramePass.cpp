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

bool IsDrawnPass() {
    return g_lateFrames <= 0;
}

void StepWorld(bool allPairs) {
    SpawnRocks();
    UpdateObjects();
    if (allPairs) {
        CollideObjectsAllPairs();
    } else {
        CollideObjects();
    }
    UpdateSaves();
    if (IsDrawnPass()) {
        DrawScenery();
        DrawObjects();
    }
    UpdateMusic();
    UpdateSounds(CameraCentreX(), CameraCentreY());
}

}  // namespace

int StepFrame() {
    StepWorld(false);
    return 0;
}

bool RunPass(PassWatcher& watcher) {
    watcher.PassStarting();
    UpdateInput();
    watcher.InputRead();
    const bool drawn = IsDrawnPass();
    StepWorld(watcher.CollideAllPairs());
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
