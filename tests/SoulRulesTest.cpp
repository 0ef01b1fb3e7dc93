// The harbour repeats a few of the game's constants rather than link the game, and the game's
// client repeats the harbour's bounds: they must agree.
#include <gtest/gtest.h>

#include "base/Frame.h"
#include "base/Units.h"
#include "harbour/Rules.h"
#include "records/HarbourAnswer.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/WorldState.h"

namespace {

TEST(SoulRulesTest, HarbourAgreesWithTheGame) {
    EXPECT_EQ(harbour::kMetresPerPixel, kMetresPerPixel);
    EXPECT_EQ(harbour::kSeaTop, WorldState{}.view.seaTop);
    EXPECT_EQ(harbour::kSeaBottom, g_screenHeight);
    // A boat is turned back once 10 pixels past an edge, having moved at most its top
    // vertical speed in that pass: its soul may lie that far out, and no farther.
    CPlayer boat;
    EXPECT_GE(harbour::kSeaEdgeSlack, 10.0 + boat.maxVy);
    // A soul's value at birth, as the game sets it, is the one the harbour accepts.
    for (double x : {0.0, 1.0, 255.5, 8000.0, 123456.789, 4e9, 1e12}) {
        CItem soul(x, 400.0, 0);
        EXPECT_EQ(harbour::SoulValueAtBirth(x), soul.value) << x;
    }
}

// The game's client reads and keeps exactly the souls the harbour accepts: a soul near an edge
// that one side kept and the other refused would be lost from the outbox or never shared.
TEST(SoulRulesTest, ClientAgreesWithTheHarbour) {
    EXPECT_EQ(records::kMinSoulY, harbour::kSeaTop - harbour::kSeaEdgeSlack);
    EXPECT_EQ(records::kMaxSoulY, harbour::kSeaBottom + harbour::kSeaEdgeSlack);
    EXPECT_EQ(records::kMaxSoulX, harbour::kMaxX);
    EXPECT_EQ(records::kMaxSoulsPerPost, harbour::kMaxSoulsPerPost);
    EXPECT_EQ(records::kMaxSoulsPerFetch, harbour::kMaxLimit);
    EXPECT_EQ(records::kStretchWidth, harbour::kStretchWidth);
    EXPECT_EQ(records::kStretchCap, static_cast<std::size_t>(harbour::kStretchCap));
    EXPECT_EQ(records::kMaxPlayerSoulsPerMinute, harbour::kPlayerSoulsPerMinute);
}

}  // namespace
