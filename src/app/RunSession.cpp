#include "app/RunSession.h"

#include "app/Game.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "records/SaveFiles.h"
#include "world/World.h"

namespace {

// Built with a leak checker, which must see every soul of the run freed at the end.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif
#else
constexpr bool kLeaksChecked = false;
#endif

}  // namespace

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

void RunSession::End(bool processEnds) {
    if (ended_) {
        return;
    }
    WriteSaves();
    ended_ = true;
    if (!processEnds || kLeaksChecked) {
        ClearWorld();
    }
    ClearSoundInstances();
}
