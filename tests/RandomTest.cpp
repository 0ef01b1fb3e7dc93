#include <gtest/gtest.h>

#include "kit/Random.h"

namespace {

TEST(RandomTest, FixedSeedGivesTheGeneratorsStandardSequence) {
    // The first outputs of the 32-bit Mersenne Twister with its default seed 5489 (the first is
    // 3499211612), each cut to its top 28 bits.
    kit::SeedRandom(5489);
    const int expected[] = {218700725, 36366831, 243146670, 224145911, 34087762};
    for (int value : expected) {
        EXPECT_EQ(kit::RandomInt(), value);
    }
}

TEST(RandomTest, ReseedingReplaysAndDrawsCoverTheWholeRange) {
    kit::SeedRandom(20240601);
    const int first = kit::RandomInt();
    kit::SeedRandom(20240601);
    EXPECT_EQ(kit::RandomInt(), first);

    int lowest = kit::kRandomMax;
    int highest = 0;
    for (int n = 0; n < 20000; ++n) {
        const int value = kit::RandomInt();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kit::kRandomMax);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // Both ends of 0..2^28-1 are reached to within a tenth of a percent.
    EXPECT_LT(lowest, kit::kRandomMax / 1000);
    EXPECT_GT(highest, kit::kRandomMax - kit::kRandomMax / 1000);
}

}  // namespace
