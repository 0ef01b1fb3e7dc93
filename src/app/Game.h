// The game's start: every subsystem back as at program start, then what a run loads.
#pragma once
#include <cstdint>

#include "base/Frame.h"

// Save folder, audio lists, fonts, images, the statistics object, the saved souls, the first
// boat. Returns 0, or kExitSoulsDoNotFit when the saved souls could not all be held in memory
// (the items file is then left as it is and the game should end).
int InitGame();
constexpr int kExitSoulsDoNotFit = 1;
// Everything back as at program start, the random numbers seeded with `seed`: the world, the
// input counters, pacing, the music state, what the saves remember and the frame counters. Loads
// nothing: InitGame follows.
void ResetGame(std::uint32_t seed);
