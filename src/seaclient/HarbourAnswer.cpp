/*
 * Converts between the game's items rows and the souls of the seas library, and leaves the wire
 * format and its rules to that library. On the way out rows become souls and Number spells their
 * doubles; on the way in the parsed souls become rows again. SoulDensity stands apart: it keeps a
 * running count per stretch for as long as the object lives.
 */
#include "seaclient/HarbourAnswer.h"

#include <vector>

#include "kit/NumberChars.h"
#include "seas/Post.h"

namespace seaclient {

namespace {

// The game's number text, the same bytes on every platform.
std::string Number(double value) {
    char text[64];
    // The string ends at result.ptr, where the writing stopped, so no closing zero is needed.
    const auto result = kit::PutShortest(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The row's age has no place in a seas::Soul and is lost here.
seas::Soul SoulOf(const ItemRow& row) {
    return {row.x, row.y, row.type, row.value};
}

}  // namespace

bool SoulDensity::Admit(double x) {
    // A stretch not seen before starts at zero, and the reference lets one lookup serve both the
    // test and the count.
    std::size_t& count = counts_[seas::StretchOf(x)];
    if (count >= seas::kStretchCap) {
        return false;
    }
    ++count;
    return true;
}

bool IsRealSoul(const ItemRow& soul) {
    return seas::SoulFault(SoulOf(soul)).empty();
}

std::string FormatSoulsPost(std::string_view player, std::span<const ItemRow> souls) {
    std::vector<seas::Soul> wire;
    wire.reserve(souls.size());
    for (const ItemRow& row : souls) {
        wire.push_back(SoulOf(row));
    }
    return seas::FormatPost(player, wire, Number);
}

std::string FormatSoulsQuery(double from, double to, std::size_t limit, std::string_view player) {
    return seas::FormatQuery(from, to, limit, player, Number);
}

std::optional<SoulsAnswer> ReadSoulsAnswer(std::string_view text, double from, double to,
                                           std::size_t limit, std::string* error) {
    std::optional<seas::SoulsAnswer> read = seas::ReadSoulsAnswer(text, from, to, limit, error);
    if (!read) {
        return std::nullopt;
    }
    SoulsAnswer answer;
    answer.skipped = read->skipped;
    answer.souls.reserve(read->souls.size());
    for (const seas::Soul& soul : read->souls) {
        // The age is not part of the answer, so each row starts at 0.
        answer.souls.push_back({soul.x, soul.y, soul.type, 0, soul.value});
    }
    return answer;
}

}  // namespace seaclient
