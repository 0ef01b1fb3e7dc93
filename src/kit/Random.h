// The random integer every random number of the game comes from.
#pragma once
#include <cstdint>

namespace kit {

constexpr int kRandomMax = 268435455;  // 2^28 - 1
// Uniform on 0..kRandomMax inclusive.
int RandomInt();
void SeedRandom(std::uint32_t seed);

}  // namespace kit
