// What the harbour and the game agree on about souls, and the harbour's own bounds. Constant
// only, so that a test that links the world can check the game's side against it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace harbour {

// The game's: world distances are pixels, the player reads metres (base/Units.h).
constexpr double kMetresPerPixel = 1.0 / 16.0;
// The game's sea runs from its surface line (world/WorldState.h) to the foot of the screen
// (base/Frame.cpp); a boat is turned back a little past either edge, so a soul may lie a few
// pixels outside.
constexpr double kSeaTop = 250.0;
constexpr double kSeaBottom = 600.0;
constexpr double kSeaEdgeSlack = 16.0;

constexpr double kMaxX = 1e12;
constexpr std::int64_t kStretchWidth = 256;  // pixels of x
constexpr std::int64_t kStretchCap = 8;      // souls a stretch holds

constexpr std::size_t kMaxSoulsPerPost = 100;
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
// A request's head: its first line and each header at most 8 KiB, at most 100 headers, and the
// whole head at most 64 KiB, so that a connection's buffer is bounded before the head is read.
constexpr std::size_t kMaxLineBytes = 8 * 1024;
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kMaxLimit = 10000;
constexpr std::size_t kPlayerIdLength = 32;

constexpr std::size_t kPlayerSoulsPerMinute = 60;
constexpr std::size_t kAddressSoulsPerMinute = 600;

// A soul's value at birth, set by the game from x alone (world/Item.cpp).
constexpr double SoulValueAtBirth(double x) {
    return x * kMetresPerPixel / 500.0 + 1.0;
}

constexpr std::int64_t StretchOf(double x) {
    return static_cast<std::int64_t>(x) / kStretchWidth;
}

}  // namespace harbour
