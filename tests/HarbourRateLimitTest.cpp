// The rate limits' own memory: a refused post leaves nothing behind, and each table holds at most
// its cap of names however many new ones arrive, forgetting the one that posted longest ago.
#include <gtest/gtest.h>

#include <string>

#include "harbour/RateLimit.h"

namespace {

using harbour::Clock;
using harbour::RateLimit;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

TEST(HarbourRateLimitTest, OnlyAcceptedPostsAreKept) {
    RateLimit limit(60, 100, /*entries=*/1000);
    const struct {
        const char* name;
        std::string player;
        std::string address;
        std::size_t souls;
        bool admitted;
        std::size_t players;  // names held after it
        std::size_t addresses;
    } steps[] = {
        {"a first post", "p1", "a1", 60, true, 1, 1},
        {"past the player's limit", "p1", "a1", 1, false, 1, 1},
        {"a new player past its own limit at once", "p2", "a1", 61, false, 1, 1},
        {"a new player within the address's", "p3", "a1", 40, true, 2, 1},
        {"the address is spent: new ids leave nothing", "p4", "a1", 1, false, 2, 1},
        {"and again", "p5", "a1", 1, false, 2, 1},
        {"another address", "p4", "a2", 1, true, 3, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(limit.Admit(step.player, step.address, step.souls, kStart), step.admitted);
        const RateLimit::Sizes sizes = limit.Tracked();
        EXPECT_EQ(sizes.players, step.players);
        EXPECT_EQ(sizes.addresses, step.addresses);
    }
}

// A stream of new ids, each from an address of its own, fills the tables to their cap and no
// further; the names pushed out are the oldest, whose allowance starts afresh.
TEST(HarbourRateLimitTest, TablesStayWithinTheirCapOldestFirst) {
    constexpr std::size_t kCap = 1000;
    RateLimit limit(60, 600, kCap);
    auto time = kStart;
    for (int i = 0; i < 100'000; ++i) {
        const std::string name = std::to_string(i);
        ASSERT_TRUE(limit.Admit("p" + name, "a" + name, 60, time));
        time += std::chrono::microseconds(1);
    }
    EXPECT_EQ(limit.Tracked().players, kCap);
    EXPECT_EQ(limit.Tracked().addresses, kCap);
    // The newest are still held to their limit; the first were forgotten.
    EXPECT_FALSE(limit.Admit("p99999", "a99999", 1, time));
    EXPECT_TRUE(limit.Admit("p0", "a0", 60, time));
}

TEST(HarbourRateLimitTest, NamesLeaveOnceTheirWindowHasPassed) {
    RateLimit limit(60, 600);
    ASSERT_TRUE(limit.Admit("p1", "a1", 10, kStart));
    ASSERT_TRUE(limit.Admit("p2", "a2", 10, kStart + std::chrono::seconds(30)));
    limit.Admit("p3", "a3", 1000, kStart + std::chrono::seconds(61));  // refused; sweeps p1
    EXPECT_EQ(limit.Tracked().players, 1u);
    EXPECT_EQ(limit.Tracked().addresses, 1u);
}

}  // namespace
