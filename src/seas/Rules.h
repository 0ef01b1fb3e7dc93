// What the harbour and the game agree on about souls, in one place: the harbour keeps only the
// souls these rules allow, and the game's client posts, takes and keeps only the same. A world
// test checks the game's own constants against the ones stated here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace seas {

// The game's: world distances are pixels, the player reads metres.
constexpr double kMetresPerPixel = 1.0 / 16.0;
// The game's sea runs from its surface line to the foot of the screen; a boat is turned back a
// little past either edge, so a soul may lie a few pixels outside.
constexpr double kSeaTop = 250.0;
constexpr double kSeaBottom = 600.0;
constexpr double kSeaEdgeSlack = 16.0;

// Where a soul may lie: x along the sea, y on it widened by the slack. A soul the harbour keeps
// is one the game reads, and no soul the game leaves is refused.
constexpr double kMaxSoulX = 1e12;
constexpr double kMinSoulY = kSeaTop - kSeaEdgeSlack;
constexpr double kMaxSoulY = kSeaBottom + kSeaEdgeSlack;

// A harbour keeps at most kStretchCap souls in each stretch of kStretchWidth pixels of x; the
// game holds what it is handed to the same, so that a hostile harbour can do no more.
constexpr std::int64_t kStretchWidth = 256;
constexpr std::size_t kStretchCap = 8;

// The most souls one post may carry, and the most one fetch may ask for.
constexpr std::size_t kMaxSoulsPerPost = 100;
constexpr std::size_t kMaxSoulsPerFetch = 10000;
// The souls a player, and an address, may post in a minute; a post over it is answered 429.
constexpr std::size_t kPlayerSoulsPerMinute = 60;
constexpr std::size_t kAddressSoulsPerMinute = 600;
// A post's body at most; a longer one is answered 413 unread.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
// No real answer comes near this; a longer one is cut off and dropped unread.
constexpr std::size_t kMaxAnswerBytes = std::size_t{8} << 20;

// A soul's value at birth, set by the game from x alone.
constexpr double SoulValueAtBirth(double x) {
    return x * kMetresPerPixel / 500.0 + 1.0;
}

// The stretch a soul lies in: whole pixels, cut towards zero.
constexpr std::int64_t StretchOf(double x) {
    return static_cast<std::int64_t>(x) / kStretchWidth;
}

// A soul as both sides carry it.
struct Soul {
    double x = 0;
    double y = 0;
    int type = 0;  // 0 speed bonus, 1 health bonus
    double value = 0;
    bool operator==(const Soul&) const = default;
};

// 32 lower-case hexadecimal digits.
bool IsPlayerId(std::string_view text);

// Why a real boat could not have left this soul; empty when it could: x and y on the sea, type 0
// or 1, and the value a soul is born with at that x.
std::string_view SoulFault(const Soul& soul);

}  // namespace seas
