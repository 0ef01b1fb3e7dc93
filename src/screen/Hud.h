// The head-up display, drawn from the run's numbers: the distance, best and record texts, the
// hit-point and speed gauges, the corner line while a save file is not being written. The game
// lends it to the statistics (LendHudDrawer), whose Draw it is.
#pragma once
#include <string>

#include "base/NumberText.h"  // DistanceText, shown here and on the end banner
#include "records/PLStats.h"

void DrawHud(const CPLStats& stats);
