// The game's rows in the shared seas' words: the souls it posts, the fetch it asks, and the
// harbour's answers read by the rules of `seas/` into items rows.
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
#include "seas/Answer.h"
#include "seas/Rules.h"

namespace seaclient {

// A soul as the save files and the outbox write it.
using records::ItemRow;

// Counts souls by stretch as they are let in, to the harbour's cap.
class SoulDensity {
public:
    // True, and counted, when the stretch of `x` has room for one more soul.
    bool Admit(double x);

private:
    std::unordered_map<std::int64_t, std::size_t> counts_;
};

// True for a soul a real boat could have left (seas::SoulFault).
bool IsRealSoul(const ItemRow& soul);

// The body of a post, the numbers written so that they read back exactly.
std::string FormatSoulsPost(std::string_view player, std::span<const ItemRow> souls);

// The path and query of a fetch for the souls with x in [from, to].
std::string FormatSoulsQuery(double from, double to, std::size_t limit, std::string_view player);

struct SoulsAnswer {
    std::vector<ItemRow> souls;  // sorted as sent; age 0, type 0 or 1
    std::size_t skipped = 0;     // well-formed souls left out: outside the stretch, or unreal
};
// seas::ReadSoulsAnswer, its souls as items rows.
std::optional<SoulsAnswer> ReadSoulsAnswer(std::string_view text, double from, double to,
                                           std::size_t limit, std::string* error = nullptr);

}  // namespace seaclient
