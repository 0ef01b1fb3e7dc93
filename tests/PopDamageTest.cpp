// Pop-up damage numbers: merging close hits, the jump, following the target, the lifetime.
#include <gtest/gtest.h>

#include <algorithm>

#include "StoryWorld.h"
#include "world/PopDamage.h"
#include "world/WorldState.h"

namespace {

// A character stand-in the numbers can belong to.
CObject* AddTarget(double px, double py, double pvx = 0.0, double pvy = 0.0) {
    auto* target = new CObject();
    target->x = px;
    target->y = py;
    target->vx = pvx;
    target->vy = pvy;
    target->side = 1;
    AddObject(target);
    return target;
}

// When the hit merges, the returned number is the one retired at once, so a test that wants the
// surviving number keeps the pointer from the first hit.
CPopDamage* Hit(CObject* target, std::int32_t amount) {
    auto* number = new CPopDamage(target, amount);
    AddPopDamage(number);
    return number;
}

std::vector<CPopDamage*> LiveNumbers() {
    return test::InWorld<CPopDamage>();
}

// Zero frames leaves the world untouched, which is how two hits land in the same frame.
void Frames(int n) {
    for (int i = 0; i < n; ++i) {
        UpdateObjects();
    }
}

TEST(PopDamageTest, HitsCloseTogetherOnOneTargetShareANumber) {
    struct Case {
        const char* name;
        int gap;  // frames between the hits
        bool sameTarget;
        std::size_t numbers;
        std::int32_t firstAmount;
    };
    // A merge adds the amounts, 30 + 12 = 42; otherwise the first number keeps its 30. Age 12
    // still merges and age 20 does not, and a different target prevents merging even within the
    // age limit.
    const Case cases[] = {
        {"four frames apart", 4, true, 1, 42}, {"same frame", 0, true, 1, 42},
        {"last merging age", 12, true, 1, 42}, {"twenty frames apart", 20, true, 2, 30},
        {"different target", 4, false, 2, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoryWorld world;
        CObject* boat = AddTarget(100.0, 300.0);
        CObject* rock = AddTarget(500.0, 300.0);
        Hit(boat, 30);
        Frames(c.gap);
        Hit(c.sameTarget ? boat : rock, 12);
        Frames(1);
        const auto numbers = LiveNumbers();
        ASSERT_EQ(numbers.size(), c.numbers);
        EXPECT_EQ(numbers[0]->amount, c.firstAmount);
        EXPECT_EQ(numbers.size(), g_world.popRegistry.size())
            << "only fresh numbers are registered";
    }
}

TEST(PopDamageTest, MergedHitSendsTheNumberBackToItsTargetAndItJumpsAgain) {
    test::StoryWorld world;
    CObject* boat = AddTarget(100.0, 300.0);
    CPopDamage* number = Hit(boat, 30);
    // The first update leaves the number on its target; the jump starts with the second.
    Frames(1);
    EXPECT_DOUBLE_EQ(number->y, 300.0) << "no jump on the first update";
    Frames(1);
    EXPECT_DOUBLE_EQ(number->vy, -2.91);
    Frames(2);
    EXPECT_LT(number->y, 300.0 - 5.0);

    // The target is moved by hand, so x 140 can come from the merge alone. The merge also undoes
    // the climb, bringing y back to 300.
    boat->x = 140.0;
    Hit(boat, 12);
    EXPECT_EQ(number->amount, 42);
    EXPECT_EQ(number->age, 0);
    EXPECT_DOUBLE_EQ(number->x, 140.0);
    EXPECT_DOUBLE_EQ(number->y, 300.0);
    Frames(2);
    EXPECT_DOUBLE_EQ(number->vy, -2.91) << "the jump restarts with the merge";
}

TEST(PopDamageTest, RetiresOnTheUpdateAtAge41) {
    test::StoryWorld world;
    CPopDamage* number = Hit(AddTarget(0.0, 300.0), 5);
    // Age starts at 0 and is still 40 during the 41st update, so retirement falls on the 42nd.
    Frames(41);  // updates at ages 0..40
    EXPECT_EQ(number->dying, 0);
    Frames(1);  // the update at age 41
    EXPECT_NE(number->dying, 0);
}

TEST(PopDamageTest, FollowsALiveTargetAndLetsGoOfARetiredOneForGood) {
    test::StoryWorld world;
    CObject* boat = AddTarget(100.0, 300.0, 10.0, 0.0);
    CPopDamage* number = Hit(boat, 5);
    Frames(1);
    EXPECT_DOUBLE_EQ(number->x, 100.0 + 9.7) << "97 % of the target's motion";
    // Retiring only marks the target at first. The number must notice on its next update and clear
    // its pointer, because the object is deleted during the five frames that follow.
    boat->Retire();
    Frames(1);
    EXPECT_EQ(number->target, nullptr);
    const double xAfterRelease = number->x;
    Frames(5);  // the target is deleted meanwhile; the number must not touch it
    EXPECT_DOUBLE_EQ(number->x, xAfterRelease);
    // The number has had seven updates by now, far from age 41, so losing its target must not have
    // retired it.
    EXPECT_EQ(number->dying, 0) << "it finishes its own life";
}

TEST(PopDamageTest, DrawnScaleGrowsWithTheAmountUpToEight) {
    struct Case {
        std::int32_t amount;
        double scale;
    };
    // The scale is 1 + 0.007 per point: 36 gives 1.252 and 1000 lands exactly on 8. For 2000 the
    // sum would be 15, so the limit holds it at 8.
    const Case cases[] = {{1, 1.007}, {36, 1.252}, {1000, 8.0}, {2000, 8.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PopDamageScale(c.amount), c.scale) << c.amount;
    }
}

TEST(PopDamageTest, DeletionLeavesTheRegistry) {
    test::StoryWorld world;
    CObject* boat = AddTarget(0.0, 300.0);
    Hit(boat, 5);
    Hit(boat, 6);  // merged, retired at once
    Hit(AddTarget(900.0, 300.0), 7);
    // Three hits leave two entries, since the merged one is not registered.
    EXPECT_EQ(g_world.popRegistry.size(), 2u);
    // 42 updates bring the numbers to retirement and 3 more to deletion, 45 in all. Deletion has
    // to clear both lists, or an entry would outlive its number.
    Frames(41 + 1 + 3);  // past the lifetime, then the three frames to deletion
    EXPECT_TRUE(g_world.popDamageList.empty());
    EXPECT_TRUE(g_world.popRegistry.empty());
}

}  // namespace
