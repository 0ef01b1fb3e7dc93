// The damage rule every character shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StoryWorld.h"
#include "audio/Sounds.h"
#include "base/Saturate.h"
#include "world/Char.h"
#include "world/PopDamage.h"
#include "world/WorldState.h"

namespace {

// The expected values follow floor(damage * (1 + 0.2 * r1 * r2)), raised to 1 when the result is
// lower. Both rolls are multiplied together, so a zero in either one leaves the damage exact, and
// only r1 can turn the change negative.
TEST(RollDamageTest, FactorStaysWithinATwentyPercentBandAndNeverBelowOne) {
    struct Case {
        double damage, r1, r2;
        std::int32_t expected;
    };
    const Case cases[] = {
        {36.0, 0.0, 0.7, 36},   // r1 * r2 = 0: exact
        {36.0, -1.0, 1.0, 28},  // floor(36 * 0.8)
        {36.0, 1.0, 1.0, 43},   // floor(36 * 1.2)
        {36.0, 0.5, 0.5, 37},   // floor(36 * 1.05)
        {0.4, 1.0, 1.0, 1},     // a scratch still costs one point
        {0.0, 0.0, 0.0, 1},    {-20.0, 0.0, 0.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RollDamage(c.damage, c.r1, c.r2), c.expected)
            << c.damage << " with r1 " << c.r1 << ", r2 " << c.r2;
    }
}

// Converting a double outside the int32 range, or a NaN, is undefined behaviour in C++, so these
// inputs have to be caught before the cast. The -0.5 row tells floor from truncation, which would
// give 0.
TEST(RollDamageTest, FloorToIntSaturatesInsteadOfOverflowing) {
    using Limits = std::numeric_limits<std::int32_t>;
    struct Case {
        double value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {2.9, 2},
        {-0.5, -1},
        {1e20, Limits::max()},
        {-1e20, Limits::min()},
        {std::numeric_limits<double>::infinity(), Limits::max()},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloorToInt(c.value), c.expected) << c.value;
    }
}

// Counts its deaths.
class Dummy : public CChar {
public:
    // The 120.0 is the x that the sound test below expects to find on each sound instance.
    Dummy() : CChar(120.0, 340.0) {}
    void OnDeath() override { ++deaths; }
    int deaths = 0;
};

TEST(CharDamageTest, FatalHitShowsItsNumberRetiresOnceAndKeepsCounting) {
    test::StoryWorld world(7);
    // Read ahead before any hit, because each hit uses up two draws: 0 and 1 for the first, 2 and
    // 3 for the second. An extra draw in between, say on death, would break the second comparison.
    const auto draws = world.UpcomingDraws(4);
    auto* dummy = new Dummy();
    AddObject(dummy);
    // The smallest roll for 36 is 28, so 10 hit points make the hit fatal whatever the seed.
    dummy->hp = 10;

    const std::int32_t first = dummy->TakeDamage(36.0, 0.0);
    // A draw d becomes r1 = -1 + 2d, so 0.25 gives -0.5; the second draw is used as it is.
    EXPECT_EQ(first, RollDamage(36.0, -1.0 + 2.0 * draws[0], draws[1]));
    EXPECT_EQ(dummy->hp, 10 - first) << "no lower clamp";
    EXPECT_EQ(dummy->dying, 1);
    EXPECT_EQ(dummy->deaths, 1);
    // An ASSERT, because the next line indexes the list and would read past its end if it were
    // empty.
    ASSERT_EQ(g_world.newPopDamages.size(), 1u) << "a fatal hit still shows its number";
    auto* number = static_cast<CPopDamage*>(g_world.newPopDamages[0]);
    EXPECT_EQ(number->target, dummy);
    EXPECT_EQ(number->amount, first);
    EXPECT_EQ(number->side, 0);

    // A hit on a character that is already retired still counts and shows, but it does not
    // die twice.
    const std::int32_t second = dummy->TakeDamage(36.0, 0.0);
    EXPECT_EQ(second, RollDamage(36.0, -1.0 + 2.0 * draws[2], draws[3]));
    EXPECT_EQ(dummy->hp, 10 - first - second);
    EXPECT_EQ(dummy->deaths, 1);
    EXPECT_EQ(number->amount, first + second) << "merged into the number already showing";
}

// Hits on a wreck that keeps being struck (or a huge blow) stop at the end of the range
// instead of wrapping round to a healthy boat.
TEST(CharDamageTest, HitPointsAndTheShownSumStopAtTheEndOfTheirRange) {
    test::StoryWorld world;
    auto* dummy = new Dummy();
    AddObject(dummy);
    // Five points above the lowest value, so that nearly any blow would wrap if the subtraction
    // were unguarded.
    dummy->hp = std::numeric_limits<std::int32_t>::min() + 5;
    // Even at factor 0.8 this is 8e11, far above 2^31 - 1, so the roll itself saturates before it
    // is taken from hp.
    dummy->TakeDamage(1e12, 0.0);
    EXPECT_EQ(dummy->hp, std::numeric_limits<std::int32_t>::min());
    ASSERT_EQ(g_world.newPopDamages.size(), 1u);
    const auto* number = static_cast<CPopDamage*>(g_world.newPopDamages[0]);
    dummy->TakeDamage(1e12, 0.0);
    EXPECT_EQ(dummy->hp, std::numeric_limits<std::int32_t>::min());
    // Plain 32-bit wrapping would show -2 here.
    EXPECT_EQ(number->amount, std::numeric_limits<std::int32_t>::max())
        << "two blows of 2^31 - 1 merged into one number";
}

TEST(CharDamageTest, HitThatLeavesHitPointsDoesNotRetire) {
    test::StoryWorld world;
    auto* dummy = new Dummy();
    AddObject(dummy);
    // At most floor(20 * 1.2) = 24 is dealt, so a character starting at 100 always survives.
    const std::int32_t dealt = dummy->TakeDamage(20.0, 0.0);
    EXPECT_EQ(dummy->hp, 100 - dealt);
    EXPECT_EQ(dummy->dying, 0);
    EXPECT_EQ(dummy->deaths, 0);
    EXPECT_EQ(dummy->category, kCategoryChar);
}

// Which sounds a hit plays: only the named sound is loaded, so an instance shows it was asked for.
TEST(CharDamageTest, HitSoundDependsOnTheSideAndAFatalHitAddsTheExplosion) {
    struct Case {
        const char* loaded;
        int side;
        std::int32_t hp;
        bool plays;
    };
    const Case cases[] = {
        {"damage_mid", 1, 100, true},  {"ballhit", 1, 100, false}, {"ballhit", 0, 100, true},
        {"damage_mid", 0, 100, false}, {"bomb01", 0, 10, true},    {"bomb01", 0, 100, false},
    };
    // The sound table is a global shared with other tests, and each case below replaces it.
    const auto savedSounds = g_sounds;
    for (const Case& c : cases) {
        test::StoryWorld world;
        g_sounds = {{c.loaded, -1}};
        auto* dummy = new Dummy();
        AddObject(dummy);
        dummy->side = c.side;
        // A blow of 36 deals 28 to 43, so 10 is always fatal and 100 never is.
        dummy->hp = c.hp;
        dummy->TakeDamage(36.0, 0.0);
        EXPECT_EQ(g_soundInstances.size(), c.plays ? 1u : 0u)
            << c.loaded << " side " << c.side << " hp " << c.hp;
        // The list holds raw pointers, so each instance is deleted here before the list is
        // cleared; otherwise the next case would count this one's sounds too.
        for (SoundInstance* instance : g_soundInstances) {
            EXPECT_DOUBLE_EQ(instance->x, 120.0);
            EXPECT_DOUBLE_EQ(instance->volume, 1.0);
            delete instance;
        }
        g_soundInstances.clear();
    }
    // The loop uses only EXPECT checks, so a failed case still gets here. An ASSERT would return
    // early and leave the last case's table in place.
    g_sounds = savedSounds;
}

}  // namespace
