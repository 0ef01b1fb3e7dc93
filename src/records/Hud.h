// Distance texts for the head-up display.
#pragma once
#include <string>

// Metres, kilometres, megametres or gigametres with one to three truncated decimals.
std::string DistanceText(double d);
