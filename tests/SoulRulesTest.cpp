// The shared seas' rules state a few of the game's own constants, so that the harbour needs none
// of the game: they must agree with the game, and every soul a boat can leave must pass them.
#include <gtest/gtest.h>

#include "base/Frame.h"
#include "base/Units.h"
#include "seas/Rules.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/WorldState.h"

namespace {

TEST(SoulRulesTest, RulesAgreeWithTheGame) {
    EXPECT_EQ(seas::kMetresPerPixel, kMetresPerPixel);
    EXPECT_EQ(seas::kSeaTop, WorldState{}.view.seaTop);
    EXPECT_EQ(seas::kSeaBottom, g_screenHeight);
    // A boat is turned back once 10 pixels past an edge, having moved at most its top
    // vertical speed in that pass: its soul may lie that far out, and no farther.
    CPlayer boat;
    EXPECT_GE(seas::kSeaEdgeSlack, 10.0 + boat.maxVy);
    // A soul's value at birth, as the game sets it, is the one the rules take.
    for (double x : {0.0, 1.0, 255.5, 8000.0, 123456.789, 4e9, 1e12}) {
        CItem soul(x, 400.0, 0);
        EXPECT_EQ(seas::SoulValueAtBirth(x), soul.value) << x;
    }
}

// A soul left where a boat can be, at either edge of the sea and along it, is one the harbour
// keeps and the client reads: refused, it would be lost from the outbox or never shared.
TEST(SoulRulesTest, EverySoulABoatLeavesPasses) {
    const CPlayer boat;
    const double past = 10.0 + boat.maxVy;
    const double top = WorldState{}.view.seaTop;
    const double bottom = g_screenHeight;
    const struct {
        double x;
        double y;
        int type;
    } souls[] = {
        {0.0, top - past, 0},
        {0.0, bottom + past, 1},
        {255.5, top, 1},
        {8000.0, bottom, 0},
        {123456.789, 400.0, 1},
        {4e9, top - past, 0},
        {seas::kMaxSoulX, bottom + past, 1},
    };
    for (const auto& left : souls) {
        const CItem soul(left.x, left.y, left.type);
        EXPECT_EQ(seas::SoulFault({soul.x, soul.y, left.type, soul.value}), "")
            << left.x << "," << left.y;
    }
}

}  // namespace
