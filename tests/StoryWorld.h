// A clean sea for the game-rule tests: empty world lists, camera and countdown at their start
// values, no input, a seeded generator; everything is cleared again when the test ends.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Music.h"
#include "base/Frame.h"
#include "base/InputState.h"
#include "base/Random.h"
#include "kit/Input.h"
#include "kit/Random.h"
#include "kit/TestHooks.h"
#include "records/PLStats.h"
#include "world/Camera.h"
#include "world/Rock.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace test {

// The world's share of the game's reset, so that world tests need nothing of the layers above.
inline void ResetGameState(std::uint32_t seed) {
    ResetWorld();
    ResetInput();
    ResetMusic();
    g_frameCount = 0;
    kit::ClearTestKeys();
    kit::SeedRandom(seed);
}

class StoryWorld {
public:
    explicit StoryWorld(std::uint32_t seed = 1) : seed_(seed) { ResetGameState(seed); }
    ~StoryWorld() { ResetGameState(seed_); }
    StoryWorld(const StoryWorld&) = delete;
    StoryWorld& operator=(const StoryWorld&) = delete;

    // The first `count` RandomUnit draws of the seed, leaving the generator at its start, so a
    // test can predict what the code under test will draw.
    std::vector<double> UpcomingDraws(int count) const {
        kit::SeedRandom(seed_);
        std::vector<double> draws;
        for (int i = 0; i < count; ++i) {
            draws.push_back(RandomUnit());
        }
        kit::SeedRandom(seed_);
        return draws;
    }

private:
    std::uint32_t seed_;
};

// Everything queued with AddObject that is of type T.
template <typename T>
std::vector<T*> Queued() {
    std::vector<T*> found;
    for (CObject* object : g_world.newObjects) {
        if (auto* t = dynamic_cast<T*>(object)) {
            found.push_back(t);
        }
    }
    return found;
}

// Everything live or waiting in the world lists that is of type T.
template <typename T>
std::vector<T*> InWorld() {
    std::vector<T*> found;
    for (auto* list : {&g_world.objectList, &g_world.newObjects, &g_world.popDamageList,
                       &g_world.newPopDamages}) {
        for (CObject* object : *list) {
            if (auto* t = dynamic_cast<T*>(object); t != nullptr && t->dying == 0) {
                found.push_back(t);
            }
        }
    }
    return found;
}

}  // namespace test
