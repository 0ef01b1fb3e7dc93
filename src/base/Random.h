// Every random number of the game comes from one draw of the kit's random integer.
#pragma once

// 0.0 to 1.0, both ends possible.
double RandomUnit();
// lo + RandomUnit() * (hi - lo), the bounds swapped first when lo > hi.
double RandomRange(double lo, double hi);
