/*
 * Takes a run through loading, optional sea sharing, the exit write and teardown. ShareSeas and
 * LoadSharedCache only note what is wanted, so they must come before Load, which acts on it.
 * WriteSaves stops the harbour before it writes the exit files, while WriteSavesForNow writes the
 * same files and leaves the client running. The loaded, written and ended flags let End and the
 * destructor follow any of these calls without repeating work.
 */
#include "app/RunSession.h"

#include "app/Game.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "kit/Log.h"
#include "records/PLStats.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "seaclient/HarbourClient.h"
#include "seaclient/HarbourFiles.h"
#include "seaclient/SharedSeas.h"
#include "seas/Address.h"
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

void RunSession::ShareSeas(std::string url) {
    harbour_ = std::move(url);
}

void RunSession::LoadSharedCache() {
    sharedCache_ = true;
}

int RunSession::Load() {
    loaded_ = true;
    const int started = InitGame();
    if (started != 0 || (harbour_.empty() && !sharedCache_)) {
        return started;
    }
    // The souls cached by earlier runs are there from the first pass, as the saved ones are.
    std::vector<records::ItemRow> cached =
        seaclient::ReadHarbourCache(records::HarbourCachePath(), &cacheMayWrite_);
    // A refused harbour leaves client_ null, yet the cached souls still join the sea below.
    if (!harbour_.empty() && !SaveFolderIsOurs()) {
        kit::LogLine("harbour: not asked this run, as the save folder is not ours to write");
    } else if (!harbour_.empty()) {
        seaclient::HarbourOptions options;
        options.url = harbour_;
        options.idPath = records::HarbourIdPath();
        options.outboxPath = records::OutboxPath();
        options.cachePath = records::HarbourCachePath();
        // Copied, not moved, because JoinSharedSouls needs the same rows afterwards.
        options.cachedSouls = cached;
        options.cacheMayWrite = cacheMayWrite_;
        client_ = std::make_unique<seaclient::HarbourClient>(std::move(options));
        SetActiveHarbour(client_.get(), harbour_);
        kit::LogLine("harbour: sharing the seas with " + seas::ShownHarbourUrl(harbour_));
        client_->Start();
    }
    JoinSharedSouls(cached);
    return started;
}

void RunSession::StopHarbour() {
    if (client_ != nullptr) {
        client_->Stop();
        // The active harbour is a bare pointer to what client_ owns, so it is cleared before the
        // reset below could leave it dangling.
        SetActiveHarbour(nullptr, "");
        // The shared souls stay cached with what this machine's boats made of them.
        const std::vector<records::ItemRow> shared = seaclient::SharedSoulsOfTheWorld();
        // With no shared souls in the world, or a cache that may not be written, the file stays as
        // it was.
        if (!shared.empty() && cacheMayWrite_) {
            seaclient::WriteHarbourCache(records::HarbourCachePath(), shared);
        }
        client_.reset();
    }
}

void RunSession::WriteSaves() {
    if (!loaded_ || savesWritten_) {
        return;
    }
    savesWritten_ = true;
    StopHarbour();
    WriteExitFiles();
}

void RunSession::WriteSavesForNow() {
    if (loaded_ && !savesWritten_) {
        WriteExitFiles();
    }
}

void RunSession::WriteExitFiles() {
    double record = 0.0;
    // Without statistics or a record to save, SaveAtExit gets nullopt, so the initial 0.0 is never
    // passed on as a record.
    const bool unsaved = g_stats != nullptr && g_stats->UnsavedRecord(&record);
    SaveAtExit(unsaved ? std::optional<double>(record) : std::nullopt);
    FinishSaves();
}

void RunSession::End(bool processEnds) {
    if (ended_) {
        return;
    }
    WriteSaves();
    StopHarbour();
    ended_ = true;
    // End(true) skips this in an ordinary build and does it in a leak-checked one; the sound
    // instances are cleared either way.
    if (!processEnds || kLeaksChecked) {
        ClearWorld();
    }
    ClearSoundInstances();
}
