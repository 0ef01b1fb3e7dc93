/*
 * Divides one integer draw down to a unit fraction, which RandomRange stretches between its
 * bounds.
 */
#include "base/Random.h"

#include <utility>

#include "kit/Random.h"

double RandomUnit() {
    return kit::RandomInt() / static_cast<double>(kit::kRandomMax);
}

double RandomRange(double lo, double hi) {
    if (lo > hi) {
        std::swap(lo, hi);
    }
    return lo + RandomUnit() * (hi - lo);
}
