#include "BenchWorld.h"

#include <random>

#include "app/Game.h"
#include "assets/Fonts.h"
#include "assets/Images.h"
#include "audio/Sounds.h"
#include "base/InputState.h"
#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/Random.h"
#include "records/PLStats.h"
#include "world/Camera.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"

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
    ClearWorld();
    InitScenery();
    g_rockCountdown = 0.0;
    kit::SeedRandom(seed);
    g_stats = new CPLStats();
    AddObject(g_stats);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> alongSea(0.0, 2'000'000.0);
    std::uniform_real_distribution<double> acrossSea(250.0, 600.0);
    for (int i = 0; i < souls; ++i) {
        AddObject(new CItem(alongSea(random), acrossSea(random), i % 2, i));
    }
    g_player = new CPlayer();
    AddObject(g_player);
    g_player->x = 20'000.0;  // well out at sea, among souls and rocks
    UpdateObjects();
}

void KeepBoatSailing() {
    if (g_player == nullptr || g_player->dying != 0) {
        g_player = new CPlayer();
        AddObject(g_player);
    }
    g_player->hp = g_player->maxHp;
    g_player->power = 8.0;
}

void Frame(bool draw, bool allPairs) {
    SpawnRocks();
    UpdateObjects();
    if (allPairs) {
        CollideObjectsAllPairs();
    } else {
        CollideObjects();
    }
    if (draw) {
        DrawScenery();
        DrawObjects();
    }
    UpdateSounds(CameraCentreX(), CameraCentreY());
    // The pump lets finished sounds end, as in the game; the clock moves on by one frame.
    kit::AdvanceTestClock(16);
    kit::ProcessMessages();
    ++g_frameCount;
}

}  // namespace bench
