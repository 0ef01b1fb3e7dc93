// The game's spine: start-up, one pass of the frame loop, shutdown.
#pragma once
#include <cstdint>

#include "base/Frame.h"

extern std::int32_t g_quitRequested;
extern std::int32_t g_lateFrames;

// Save folder, audio lists, fonts, images, the statistics object, the saved souls, the first
// boat. Returns 0.
int InitGame();
// Rock spawner, update, collide, (draw unless late), music and sound passes. Returns 0.
int StepFrame();
// The whole program after the kit is up: MIDI device, InitGame, the loop, shutdown. Returns the
// exit code.
int RunGame();
