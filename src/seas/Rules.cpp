#include "seas/Rules.h"

#include <cmath>

namespace seas {

namespace {

constexpr std::size_t kPlayerIdLength = 32;

}  // namespace

bool IsPlayerId(std::string_view text) {
    if (text.size() != kPlayerIdLength) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string_view SoulFault(const Soul& soul) {
    if (!std::isfinite(soul.x) || soul.x < 0 || soul.x > kMaxSoulX) {
        return "x outside the sea";
    }
    if (!std::isfinite(soul.y) || soul.y < kMinSoulY || soul.y > kMaxSoulY) {
        return "y outside the sea";
    }
    if (soul.type != 0 && soul.type != 1) {
        return "type is 0 or 1";
    }
    // A little slack for a side that keeps its numbers in another form; any other value was not
    // left by a boat.
    const double born = SoulValueAtBirth(soul.x);
    if (!std::isfinite(soul.value) || std::abs(soul.value - born) > 1e-9 * born) {
        return "value is not the one a boat leaves at this x";
    }
    return {};
}

}  // namespace seas
