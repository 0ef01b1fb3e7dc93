// The random integer every random number of the game comes from.
#pragma once
#include <cstdint>

namespace kit {

constexpr int kRandomMax = 268435455;  // 2^28 - 1
// Uniform on 0..kRandomMax inclusive.
int RandomInt();
void SeedRandom(std::uint32_t seed);
// Seeds from the clock; start-up calls it. A generator never seeded seeds itself so on
// first use.
void SeedRandomFromClock();

}  // namespace kit
