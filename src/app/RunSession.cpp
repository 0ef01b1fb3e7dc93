#include "app/RunSession.h"

#include "app/Game.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "records/SaveFiles.h"
#include "world/World.h"

RunSession::RunSession(std::uint32_t seed, Music music) {
    ResetGame(seed);
    if (music == Music::NoPlayer) {
        MarkAllMusicRegistered();
    }
}

RunSession::~RunSession() {
    End();
}

int RunSession::Load() {
    loaded_ = true;
    return InitGame();
}

void RunSession::WriteSaves() {
    if (!loaded_ || savesWritten_) {
        return;
    }
    savesWritten_ = true;
    SaveAtExit();
    FinishSaves();
}

void RunSession::End() {
    if (ended_) {
        return;
    }
    WriteSaves();
    ended_ = true;
    ClearWorld();
    ClearSoundInstances();
}
