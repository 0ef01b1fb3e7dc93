// The game's side of a post and a fetch: written as the harbour reads them.
#include "seas/Post.h"

namespace seas {

// Joined by hand with nothing escaped, so player must hold no quote or backslash; an id that
// IsPlayerId accepts holds neither.
std::string FormatPost(std::string_view player, std::span<const Soul> souls, NumberText number) {
    const auto name = [](std::string_view field) { return "\"" + std::string(field) + "\":"; };
    std::string text =
        "{" + name(field::kPlayer) + "\"" + std::string(player) + "\"," + name(field::kSouls) + "[";
    for (std::size_t i = 0; i < souls.size(); ++i) {
        const Soul& soul = souls[i];
        // The comma goes before each soul but the first, so no souls give an empty list. SoulFault
        // works the value out again from x, so number must keep the digits of both.
        text += (i > 0 ? ",{" : "{") + name(field::kX) + number(soul.x) + "," + name(field::kY) +
                number(soul.y) + "," + name(field::kType) + std::to_string(soul.type) + "," +
                name(field::kValue) + number(soul.value) + "}";
    }
    return text + "]}";
}

// Nothing is checked here: ReadQuery refuses a from past to, a limit over kMaxSoulsPerFetch and an
// empty player.
std::string FormatQuery(double from, double to, std::size_t limit, std::string_view player,
                        NumberText number) {
    const auto param = [](char before, std::string_view name) {
        return before + std::string(name) + "=";
    };
    return std::string(kSoulsPath) + param('?', field::kFrom) + number(from) +
           param('&', field::kTo) + number(to) + param('&', field::kLimit) + std::to_string(limit) +
           param('&', field::kPlayer) + std::string(player);
}

}  // namespace seas
