/*
 * Draws come from one generator in the kit's shared state, which a fixed seed makes repeatable.
 */
#include "kit/Random.h"

#include <chrono>
#include <random>

#include "kit/KitState.h"

namespace kit {

void SeedRandom(std::uint32_t seed) {
    detail::g_kit.random.generator.seed(seed);
    detail::g_kit.random.seeded = true;
}

void SeedRandomFromClock() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                       std::chrono::system_clock::now().time_since_epoch().count();
    const auto wide = static_cast<std::uint64_t>(ticks);
    // Folds the high half in, so the cut to 32 bits loses neither half.
    SeedRandom(static_cast<std::uint32_t>(wide ^ (wide >> 32)));
}

int RandomInt() {
    if (!detail::g_kit.random.seeded) {
        SeedRandomFromClock();
    }
    // Dropping four of 32 bits keeps the result within kRandomMax, never negative.
    return static_cast<int>(detail::g_kit.random.generator() >> 4);
}

}  // namespace kit
