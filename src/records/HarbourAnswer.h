// What the game and the harbour say to each other, as text: the souls it posts, and its answers
// read strictly. The harbour is another machine: anything it sends may be broken or hostile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/SaveText.h"

namespace records {

// The most souls one post may carry, and the most one fetch may ask for.
constexpr std::size_t kMaxSoulsPerPost = 100;
constexpr std::size_t kMaxSoulsPerFetch = 10000;
// The souls one player may post in a minute; a post over it is answered 429.
constexpr std::size_t kMaxPlayerSoulsPerMinute = 60;
// No real answer comes near this; a longer one is cut off and dropped unread.
constexpr std::size_t kMaxAnswerBytes = std::size_t{8} << 20;
// Where a soul may lie, as the harbour accepts it: x along the sea, y between the sea's surface
// (250) and the foot of the screen (600), widened by the 16 pixels a boat may pass either edge
// before it is turned back. A soul the harbour keeps is one the game reads, and no soul the game
// leaves is refused.
constexpr double kMaxSoulX = 1e12;
constexpr double kMinSoulY = 234.0;
constexpr double kMaxSoulY = 616.0;

// A harbour keeps at most kStretchCap souls in each stretch of kStretchWidth pixels of x; the
// game holds what it is handed to the same, so that a hostile harbour can do no more.
constexpr std::int64_t kStretchWidth = 256;
constexpr std::size_t kStretchCap = 8;

// Counts souls by stretch as they are let in.
class SoulDensity {
public:
    // True, and counted, when the stretch of `x` has room for one more soul.
    bool Admit(double x);

private:
    std::unordered_map<std::int64_t, std::size_t> counts_;
};

// 32 lower-case hexadecimal digits.
bool IsPlayerId(std::string_view text);

// True for a soul a real boat could have left: x and y on the sea, type 0 or 1, and the value a
// soul is born with at that x.
bool IsRealSoul(const ItemRow& soul);

// The body of a post: {"player":"...","souls":[{"x":..,"y":..,"type":..,"value":..},...]}, the
// numbers written so that they read back exactly.
std::string FormatSoulsPost(std::string_view player, std::span<const ItemRow> souls);

// The path and query of a fetch for the souls with x in [from, to].
std::string FormatSoulsQuery(double from, double to, std::size_t limit, std::string_view player);

struct SoulsAnswer {
    std::vector<ItemRow> souls;  // sorted as sent; age 0, type 0 or 1
    std::size_t skipped = 0;     // well-formed souls left out: outside the stretch, or unreal
};
// Reads the answer to a fetch of [from, to] with `limit`. Nothing when it is not such an answer
// at all (not JSON, a field of the wrong type, a number that is not finite, more souls than
// asked for, or longer than kMaxAnswerBytes); `error` then says why.
std::optional<SoulsAnswer> ReadSoulsAnswer(std::string_view text, double from, double to,
                                           std::size_t limit, std::string* error = nullptr);

// The count in {"accepted":N}; nothing for any other text.
std::optional<long long> ReadAcceptedAnswer(std::string_view text);

}  // namespace records
