// One run of the game from its seed to its exit write: the one place that lists how a run begins
// and ends. The game, the replay player, the soak, the bench and tests all run through it; the
// folders it reads and writes are the values set at start-up (base/Folders.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace seaclient {
class HarbourClient;
}

class RunSession {
public:
    // Runs without our MIDI player library (replays, the soak, the bench, tests) count every piece
    // as registered, so that no missing-piece box stops them.
    enum class Music { Player, NoPlayer };

    // Everything back as at program start, the random numbers seeded with `seed` (ResetGame).
    explicit RunSession(std::uint32_t seed, Music music = Music::Player);
    // A run not ended yet ends here.
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // What a run starts from: the save folder, assets, the statistics, the saved souls and the
    // first boat (InitGame). Returns 0, or the exit code of a run that cannot start.
    int Load();
    // Before Load: this run shares its seas with the harbour at `url` (empty: off). Load then
    // puts the cached shared souls into the sea and starts the client; the exit write stops it
    // and keeps the shared souls, strengthened, in the cache.
    void ShareSeas(std::string url);
    // Before Load, for a replay: the cached shared souls the recording started with go into the
    // sea, with no harbour.
    void LoadSharedCache();
    // The exit write (the souls, and a record just beaten), waiting for any write under way. Once,
    // and only for a run that was loaded: a run that never read its saves must not write them.
    // End does it too when it has not been done.
    void WriteSaves();
    // The exit write with the run going on, for a host that may go without a quit (a page once
    // hidden may be reloaded or closed at any moment). The world is left as it is and the harbour
    // keeps sailing; the exit write still comes at the end. Only for a run that was loaded.
    void WriteSavesForNow();
    // The exit write if not done yet, then everything the run made freed: the world and the sound
    // instances. When the process ends right after (`processEnds`), the souls are left to it:
    // deleting millions one by one would hold a quit up for a second or more, while the end of the
    // process frees them at once. Only a leak checker is shown them freed.
    void End(bool processEnds = false);

private:
    void StopHarbour();
    // The souls, and a record just beaten, waiting for any write under way.
    void WriteExitFiles();

    std::string harbour_;
    bool sharedCache_ = false;
    bool cacheMayWrite_ = true;  // false when the cache file was held back at the load
    std::unique_ptr<seaclient::HarbourClient> client_;
    bool loaded_ = false;
    bool savesWritten_ = false;
    bool ended_ = false;
};
