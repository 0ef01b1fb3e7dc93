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
#include "world/Item.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/Scenery.h"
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

}  // namespace
