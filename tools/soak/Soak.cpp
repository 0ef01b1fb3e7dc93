// A long headless run with a random player: steering, restarts, pads coming and going, focus lost
// and regained. Logic runs every frame; drawing only every Nth. Resident memory may grow with the
// souls the lost boats leave and with nothing else; under the address sanitizer, LeakSanitizer
// checks the exit.
// Usage: rowcraft-soak [frames] [seed] [--no-memory-check]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ScratchFolder.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "app/Pacing.h"
#include "app/RunSession.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Folders.h"
#include "base/InputState.h"
#include "kit/Clock.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/Random.h"
#include "kit/TestHooks.h"
#include "records/SaveFiles.h"
#include "world/Camera.h"
#include "world/Rock.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDrawEvery = 50;
constexpr long kSampleEvery = 20000;
// A soul, its list slot, its collision index entry and allocator slack, generously.
constexpr long kBytesPerSoul = 4096;
// Room for caches settling (text, pooled sounds) after the baseline was taken.
constexpr long kSlackBytes = 24L << 20;
// Rocks, pop-up numbers and sound instances retire; anything above this is piling up.
constexpr std::size_t kMostLiveNonSouls = 3000;

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::size_t CountSouls() {
    std::size_t souls = 0;
    for (CObject* object : g_world.objectList) {
        souls += object->category == kCategoryItem ? 1 : 0;
    }
    return souls;
}

// The player: holds a steering choice for a while, presses Z now and then (which starts the next
// boat after a loss), sometimes swaps to a pad or loses the window's focus.
class RandomPlayer {
public:
    explicit RandomPlayer(std::uint32_t seed) : random_(seed) {}

    void Act() {
        if (--hold_ > 0) {
            return;
        }
        hold_ = Pick(10, 240);
        kit::ClearTestKeys();
        const int steer = Pick(0, 2);
        if (steer == 1) {
            kit::SetTestKey(kit::key::Up, true);
        } else if (steer == 2) {
            kit::SetTestKey(kit::key::Down, true);
        }
        if (Pick(0, 3) == 0) {
            kit::SetTestKey(kit::key::Z, true);
        }
        kit::PadState pad;
        pad.stickY = Pick(-1000, 1000);
        pad.bits = Pick(0, 4) == 0 ? (1u << 6) : 0u;
        kit::SetTestPad(Pick(0, 30) == 0, pad);
        kit::SetWindowActiveForTest(Pick(0, 40) != 0);
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    std::mt19937 random_;
    int hold_ = 0;
};

// The random player's hands on the controls; every kDrawEvery-th pass is drawn.
class SoakWatcher : public PassWatcher {
public:
    explicit SoakWatcher(std::uint32_t seed) : player_(seed) {}
    void PassStarting() override { player_.Act(); }
    bool DrawsPass(bool) const override { return frame % kDrawEvery == 0; }

    long frame = 0;

private:
    RandomPlayer player_;
};

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::uint32_t seed = argc > 2 ? std::uint32_t(std::atol(argv[2])) : 1;
    const bool checkMemory = !(argc > 3 && std::strcmp(argv[3], "--no-memory-check") == 0);

    kit::CaptureBoxes(true);
    kit::UseTestClock(true);
    kit::Config config;
    config.headless = true;
    if (!kit::Init(config)) {
        std::fprintf(stderr, "soak: the headless kit did not start\n");
        return 2;
    }
    // The game reads and writes in a scratch folder: res/ is the repository's, save/ starts empty.
    const test::ScratchFolder folder({.prefix = "rowcraft-soak", .linkRes = true});
    const FoldersKept kept;
    SetResFolder((folder.path() / "res").string());
    SetSaveFolder((folder.path() / "save").string());
    // No player library in the soak.
    RunSession run(seed, RunSession::Music::NoPlayer);
    run.Load();
    SoakWatcher watcher(seed);

    long baseRss = 0;
    std::size_t baseSouls = 0;
    int failures = 0;
    for (long frame = 0; frame < frames; ++frame) {
        watcher.frame = frame;
        RunPass(watcher);
        if ((frame + 1) % kSampleEvery != 0) {
            continue;
        }
        const long rss = ResidentBytes();
        const std::size_t souls = CountSouls();
        const std::size_t others = g_world.objectList.size() + g_world.popDamageList.size() - souls;
        if (baseRss == 0) {
            baseRss = rss;
            baseSouls = souls;
        }
        const long allowed = baseRss + long(souls - baseSouls) * kBytesPerSoul + kSlackBytes;
        std::printf("frame %8ld  souls %6zu  other objects %5zu  rss %7.1f MB  allowed %7.1f MB\n",
                    frame + 1, souls, others, rss / 1048576.0, allowed / 1048576.0);
        if (others > kMostLiveNonSouls) {
            std::printf("soak: %zu live objects besides souls: something piles up\n", others);
            ++failures;
        }
        if (checkMemory && rss > allowed) {
            std::printf("soak: resident memory grew beyond what the souls explain\n");
            ++failures;
        }
        std::fflush(stdout);
    }
    run.End();
    kit::Shutdown();
    std::printf("soak: %ld frames, %s\n", frames, failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
