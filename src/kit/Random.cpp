#include "kit/Random.h"

#include <chrono>
#include <random>

namespace kit {
namespace {

// The Mersenne Twister's output is fixed by the C++ standard, so a seed replays the same game
// on every platform. Its top 28 bits give 0..kRandomMax.
std::mt19937 g_generator;
bool g_seeded = false;

}  // namespace

void SeedRandom(std::uint32_t seed) {
    g_generator.seed(seed);
    g_seeded = true;
}

void SeedRandomFromClock() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                       std::chrono::system_clock::now().time_since_epoch().count();
    const auto wide = static_cast<std::uint64_t>(ticks);
    SeedRandom(static_cast<std::uint32_t>(wide ^ (wide >> 32)));
}

int RandomInt() {
    if (!g_seeded) {
        SeedRandomFromClock();
    }
    return static_cast<int>(g_generator() >> 4);
}

}  // namespace kit
