// Souls: their set-up, the bonus a passing boat receives, and how they strengthen.
#include <gtest/gtest.h>

#include <vector>

#include "SeaSupport.h"
#include "StoryWorld.h"
#include "world/Item.h"
#include "world/Player.h"

namespace {

// A code of 1000 or more marks an old soul and is reduced by 1000 to give the type: 1001 becomes
// type 1, and 2500 becomes 1500, not 500. The start value depends on the position, 1.0 at x = 0
// and 2.0 at x = 8000.
TEST(ItemTest, SetUpFromPositionAndTypeCode) {
    struct Case {
        double x;
        std::int32_t code;
        std::int32_t type, old;
        double value;
        int r, g, b;
    };
    const Case cases[] = {
        {8000.0, 0, 0, 0, 2.0, 160, 255, 255},  // gave out at 500 m: pale blue
        {8000.0, 1, 1, 0, 2.0, 255, 140, 140},  // sunk there: red
        {0.0, 1001, 1, 1, 1.0, 255, 140, 140},  // an old soul
        {0.0, 1000, 0, 1, 1.0, 160, 255, 255},
        {0.0, 7, 7, 0, 1.0, 0, 0, 0},        // unknown codes stay black
        {0.0, 2500, 1500, 1, 1.0, 0, 0, 0},  // the old mark is taken off once
    };
    for (const Case& c : cases) {
        CItem item(c.x, 300.0, c.code);
        EXPECT_EQ(item.type, c.type) << c.code;
        EXPECT_EQ(item.old, c.old) << c.code;
        EXPECT_DOUBLE_EQ(item.value, c.value) << c.code;
        EXPECT_EQ(item.tintR, c.r) << c.code;
        EXPECT_EQ(item.tintG, c.g) << c.code;
        EXPECT_EQ(item.tintB, c.b) << c.code;
        EXPECT_EQ(item.category, kCategoryItem);
        // The type and the value are also passed on as the base limits, so both pairs must agree.
        EXPECT_EQ(item.GetMaxHP(), c.type);
        EXPECT_DOUBLE_EQ(item.GetMaxSpeed(), c.value);
    }
}

// A boat that only notes the bonuses it is handed.
class BonusSpy : public CPlayer {
public:
    // Does not call the base version, so the boat's own health and speed stay as they were and
    // only the hand-over is tested.
    void ReceiveBonus(std::int32_t type, double amount) override {
        bonuses.push_back({type, amount});
    }
    struct Bonus {
        std::int32_t type;
        double amount;
    };
    std::vector<Bonus> bonuses;
};

BonusSpy* SpyAt(double px, double py, double pvx) {
    BonusSpy* boat = test::LaunchBoat(new BonusSpy(), px, py);
    boat->vx = pvx;
    return boat;
}

// The item must lie in the stretch the boat covered in its last move, after boatX - boatVx and up
// to boatX. At x = 100 with speed 5 that is 95 < x <= 100, so 95 itself is out. With a speed of
// zero or less the stretch is empty.
TEST(ItemTest, BonusOnlyWhenTheBoatPassedInItsLastMove) {
    struct Case {
        double itemX, boatX, boatVx;
        bool passed;
    };
    const Case cases[] = {
        {98.0, 100.0, 5.0, true},   {100.0, 100.0, 5.0, true},  {95.0, 100.0, 5.0, false},
        {101.0, 100.0, 5.0, false}, {100.0, 100.0, 0.0, false}, {100.0, 100.0, -5.0, false},
    };
    for (const Case& c : cases) {
        // A new world for each case, so a boat from an earlier case cannot take the bonus.
        test::StoryWorld world;
        BonusSpy* boat = SpyAt(c.boatX, 300.0, c.boatVx);
        CItem item(c.itemX, 300.0, 0);
        const double startValue = item.value;
        item.Update();
        EXPECT_EQ(boat->bonuses.size(), c.passed ? 1u : 0u)
            << "item " << c.itemX << ", boat " << c.boatX << " at " << c.boatVx;
        EXPECT_EQ(item.value > startValue, c.passed) << "the value grows only on a pass";
    }
}

// The closeness factor is 1.15 up to a height difference of 32 and has fallen to 1.0 by 200; at 80
// half of the extra 0.15 is left. An old soul gives a quarter: 1.15 * 0.25 = 0.2875.
TEST(ItemTest, ClosenessAndAgeScaleTheBonus) {
    struct Case {
        std::int32_t code;
        double dy;
        double factor;
    };
    const Case cases[] = {
        {0, 0.0, 1.15}, {0, 32.0, 1.15}, {0, 80.0, 1.075}, {0, 200.0, 1.0}, {1001, 0.0, 0.2875},
    };
    for (const Case& c : cases) {
        test::StoryWorld world;
        BonusSpy* boat = SpyAt(0.0, 300.0 + c.dy, 5.0);
        CItem item(0.0, 300.0, c.code);  // value 1 at the start
        item.Update();
        ASSERT_EQ(boat->bonuses.size(), 1u);
        EXPECT_EQ(boat->bonuses[0].type, c.code % 1000);
        EXPECT_DOUBLE_EQ(boat->bonuses[0].amount, c.factor) << c.code << " dy " << c.dy;
    }
}

TEST(ItemTest, ValueCreepsTowardsItsTargetAndKeepsGrowingSlowly) {
    test::StoryWorld world;
    SpyAt(0.0, 300.0, 5.0);
    CItem item(0.0, 300.0, 0);
    item.Update();
    // 7% of the way to the target plus 0.001: 1.0 + (2.0 - 1.0) * 0.07 + 0.001.
    EXPECT_DOUBLE_EQ(item.value, 1.071);
    item.Update();
    EXPECT_DOUBLE_EQ(item.value, 1.071 + (2.0 - 1.071) * 0.07 + 0.001);
    // Past the target the 7% step no longer applies, or the value would be pulled back; only the
    // 0.001 is added.
    item.value = 2.5;  // beyond the target of 2.0
    item.Update();
    EXPECT_DOUBLE_EQ(item.value, 2.501);
}

TEST(ItemTest, OldHealthSoulGivesARealBoatAQuarterBonus) {
    test::StoryWorld world;
    CPlayer* boat = test::LaunchBoat(new CPlayer(), 0.0, 300.0);
    boat->vx = 5.0;
    CItem item(0.0, 300.0, 1001);
    item.Update();
    // a = 1.0 * 1.15 * 0.25 with no record: floor((a + 1) * 5 + 0.5) = 6
    EXPECT_EQ(boat->maxHp, 56);
    EXPECT_EQ(boat->hp, 56);
}

TEST(ItemTest, ARetiredBoatGainsNothingButTheSoulStillStrengthens) {
    test::StoryWorld world;
    auto* boat = new CPlayer();
    // Only x is moved. The item below takes the same y, so the boat still counts as passing it.
    test::LaunchBoat(boat, 0.0, boat->y);  // where its own start put it across the sea
    boat->vx = 5.0;
    boat->dying = 1;
    CItem item(0.0, boat->y, 1);
    item.Update();
    EXPECT_EQ(boat->maxHp, 50);
    // One ordinary growth step, the same as for a boat that is still sailing.
    EXPECT_DOUBLE_EQ(item.value, 1.071);
    EXPECT_EQ(item.dying, 0);
}

}  // namespace
