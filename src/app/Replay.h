// Deterministic replays. With ROWCRAFT_RECORD naming a file, the game writes down its random
// seed, the save files it started from, every change of the keyboard, pad and focus state, frame
// by frame, and the world's hash every second. A replay plays such a file back headless, as fast
// as it can, and hashes the world and the save files it would write: the same file must always
// give the same hashes, and the recorded world hashes name the second where it stops doing so.
//   ReplayFormat.h   the file
//   ReplayRecorder.h writing it while the game runs
//   ReplayPlayer.h   playing it back
//   WorldHash.h      what the runs are compared by
#pragma once
#include "app/ReplayFormat.h"
#include "app/ReplayPlayer.h"
#include "app/ReplayRecorder.h"
#include "app/WorldHash.h"
