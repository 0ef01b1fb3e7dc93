// The game's spine: start-up, one pass of the frame loop, shutdown.
#pragma once
#include <cstdint>
#include <optional>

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
// The whole program after the kit is up: MIDI device, InitGame, the loop, shutdown. Returns the
// exit code. `fullscreen`, when given, is this run's window whatever the settings say.
int RunGame(std::optional<bool> fullscreen = std::nullopt);
