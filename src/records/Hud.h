// The head-up display: Hud.cpp holds CPLStats::Draw (the distance, best and record texts, the
// hit-point and speed gauges, the corner line while a save file is not being written).
#pragma once
#include <string>

#include "base/NumberText.h"  // DistanceText, shown here and on the end banner
