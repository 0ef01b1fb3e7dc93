/*
 * Converts doubles and combines integers with the range settled before the narrowing cast, because
 * casting an out-of-range double to an integer is undefined. Sums and differences are formed in 64
 * bits, where two 32-bit operands cannot overflow.
 */
#include "base/Saturate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using Limits = std::numeric_limits<std::int32_t>;
}  // namespace

std::int32_t FloorToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double floored = std::floor(value);
    if (floored <= Limits::min()) {
        return Limits::min();
    }
    if (floored >= Limits::max()) {
        return Limits::max();
    }
    return static_cast<std::int32_t>(floored);
}

std::int32_t TruncToInt(double value) {
    // NaN is the one value that differs from itself.
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return 2147483647;
    }
    if (value <= -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<std::int32_t>(value);
}

int TruncateToScreen(double value) {
    constexpr double kLimit = 1 << 30;
    // The negated comparison also catches NaN, which fails every ordering test, so NaN gives -2^30
    // and never reaches the cast.
    if (!(value > -kLimit)) {
        return -static_cast<int>(kLimit);
    }
    if (!(value < kLimit)) {
        return static_cast<int>(kLimit);
    }
    return static_cast<int>(value);
}

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t(a) + b;
    return std::int32_t(std::clamp<std::int64_t>(sum, Limits::min(), Limits::max()));
}

std::int32_t SaturatingSub(std::int32_t a, std::int32_t b) {
    const std::int64_t difference = std::int64_t(a) - b;
    return std::int32_t(std::clamp<std::int64_t>(difference, Limits::min(), Limits::max()));
}
