// The head-up display: Hud.cpp holds CPLStats::Draw (the distance, best and record texts, the
// hit-point and speed gauges, the corner line while a save file is not being written) and the
// distance text it shows.
#pragma once
#include <string>

// Metres, kilometres, megametres or gigametres with one to three truncated decimals.
std::string DistanceText(double d);
