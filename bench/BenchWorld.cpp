#include "BenchWorld.h"

#include <optional>
#include <random>

#include "app/FramePass.h"
#include "app/Game.h"
#include "app/RunSession.h"
#include "assets/Fonts.h"
#include "assets/Images.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/InputState.h"
#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/Random.h"
#include "kit/TestHooks.h"
#include "records/PLStats.h"
#include "world/Camera.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace bench {

void EnsureKit() {
    static bool ready = false;
    if (ready) {
        return;
    }
    kit::CaptureBoxes(true);
    kit::UseTestClock(true);
    kit::Config config;
    config.headless = true;
    kit::Init(config);
    LoadSounds();
    LoadFonts();
    LoadImages();
    LoadBackgrounds();
    DeriveImages();
    ready = true;
}

void BuildSea(int souls, unsigned seed) {
    EnsureKit();
    // The bench's sea is made here rather than loaded, and nothing of it is saved: a run that
    // is never loaded writes no save file.
    static std::optional<RunSession> run;
    run.reset();
    run.emplace(seed, RunSession::Music::NoPlayer);
    g_stats = new CPLStats();
    AddObject(g_stats);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> alongSea(0.0, 2'000'000.0);
    std::uniform_real_distribution<double> acrossSea(250.0, 600.0);
    for (int i = 0; i < souls; ++i) {
        AddObject(new CItem(alongSea(random), acrossSea(random), i % 2, i));
    }
    g_world.player = new CPlayer();
    AddObject(g_world.player);
    g_world.player->x = 20'000.0;  // well out at sea, among souls and rocks
    UpdateObjects();
}

void KeepBoatSailing() {
    if (g_world.player == nullptr || g_world.player->dying != 0) {
        g_world.player = new CPlayer();
        AddObject(g_world.player);
    }
    g_world.player->hp = g_world.player->maxHp;
    // The bonuses of the souls it passes would otherwise speed it up frame after frame until it
    // swept the whole sea in a few frames (taking every bonus, each with its sound) and measured
    // open water from then on.
    g_world.player->maxSpeed = 8.0;
    g_world.player->power = 8.0;
    g_world.player->vx = 8.0;
}

namespace {

// Draws every pass or none, and collides through the index or every pair.
class BenchWatcher : public PassWatcher {
public:
    BenchWatcher(bool draw, bool allPairs) : draw_(draw), allPairs_(allPairs) {}
    bool DrawsPass(bool) const override { return draw_; }
    bool CollideAllPairs() const override { return allPairs_; }

private:
    bool draw_;
    bool allPairs_;
};

}  // namespace

// The game's own pass, on the test clock.
void Frame(bool draw, bool allPairs) {
    BenchWatcher watcher(draw, allPairs);
    RunPass(watcher);
}

}  // namespace bench
