// A whole frame of the sea with the game's own art: souls, wrecks and rocks at and beyond the
// screen's edges must look exactly as they always did, however their drawing is skipped.
#include <gtest/gtest.h>

#include "GameFolders.h"
#include "Golden.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "assets/Fonts.h"
#include "assets/Images.h"
#include "audio/Music.h"
#include "kit/Draw.h"
#include "kit/Kit.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

TEST(WorldPictureTest, SpritesAtTheScreenEdgesDrawAsBefore) {
    test::ScopedGameFolders folders(/*linkRes=*/true);
    test::StoryWorld world(5);
    LoadImages();
    LoadBackgrounds();
    DeriveImages();
    g_music.bgmSlots[2] = -2;

    g_world.view.cameraX = 5000.0;
    const double edges[] = {-300.0, -40.0, -12.0, 0.0, 250.0, 520.0, 790.0, 812.0, 840.0, 1100.0};
    int i = 0;
    for (double sx : edges) {
        AddObject(new CItem(5000.0 + sx, 280.0 + 31.0 * i, i % 2, 7 * i));
        AddObject(new CRock(5000.0 + sx + 15.0, 560.0 - 29.0 * i));
        ++i;
    }
    AddObject(new CItem(5300.0, 330.0, 1001));  // an old soul: no wreck, half size
    auto* boat = new CPlayer();
    boat->x = 5200.0;
    boat->y = 420.0;
    boat->speedupTimer = 9;
    AddObject(boat);
    UpdateObjects();
    g_world.view.cameraX = 5000.0;  // the boat's update moved the camera; put it back

    DrawScenery();
    DrawObjects();
    test::ExpectMatchesGolden("world_edges");
}

// Another player's soul (shared seas) wears a gold glow around its own colour: it tells apart
// from one's own old souls, and still shows whether it gives speed or health.
TEST(WorldPictureTest, SharedSoulsStandApartFromOnesOwn) {
    test::ScopedGameFolders folders(/*linkRes=*/true);
    test::StoryWorld world(5);
    LoadImages();
    LoadBackgrounds();
    DeriveImages();
    const struct {
        double x;
        std::int32_t code;
        bool shared;
    } souls[] = {
        {200.0, 1000, false}, {300.0, 1001, false}, {500.0, 1000, true}, {600.0, 1001, true}};
    for (const auto& soul : souls) {
        auto* item = new CItem(soul.x, 420.0, soul.code);
        item->shared = soul.shared ? 1 : 0;
        AddObject(item);
    }
    UpdateObjects();
    kit::ClearBackBuffer();
    kit::DrawBox(0, 0, 800, 600, kit::GetColor(50, 70, 220));
    DrawObjects();
    test::ExpectMatchesGolden("souls_own_and_shared");
}

// The corner line counts the shared souls ahead of a point, not one's own and not those behind.
TEST(WorldPictureTest, SharedSoulsAheadAreCounted) {
    test::StoryWorld world(5);
    const struct {
        double x;
        bool shared;
    } souls[] = {{100.0, true}, {900.0, false}, {1000.0, true}, {1000.0, true}, {5000.0, true}};
    for (const auto& soul : souls) {
        auto* item = new CItem(soul.x, 420.0, 1000);
        item->shared = soul.shared ? 1 : 0;
        AddObject(item);
    }
    UpdateObjects();
    DrawObjects();  // the count reads the index as the drawn pass left it
    const struct {
        double from;
        std::size_t ahead;
    } cases[] = {{0.0, 4}, {500.0, 3}, {1000.0, 3}, {1000.5, 1}, {6000.0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CountSharedSoulsFrom(c.from), c.ahead) << "from " << c.from;
    }
}

}  // namespace
