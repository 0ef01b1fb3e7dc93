// A post of lost souls: written by the game's client, read by the harbour with every field
// checked, and the parameters of a fetch the same way.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "seas/Rules.h"
#include "seas/Wire.h"

namespace seas {

struct Post {
    std::string player;
    std::vector<Soul> souls;
};

struct Query {
    double from = 0;
    double to = 0;
    std::size_t limit = 0;
    std::string player;  // empty: nobody's souls are left out
};

// A reading either succeeds or says why not, with the status to answer.
template <typename T>
struct Reading {
    std::optional<T> value;
    int status = 200;
    std::string error;
};

// The harbour's reading of a post's body: a JSON object with a player id and at most
// kMaxSoulsPerPost souls, each of which a real boat could have left; nothing else is taken.
Reading<Post> ReadPost(std::string_view body);
// The parameters of a fetch, each absent or as given; a missing limit is the largest.
Reading<Query> ReadQuery(const std::optional<std::string>& from,
                         const std::optional<std::string>& to,
                         const std::optional<std::string>& limit,
                         const std::optional<std::string>& player);

// The body of a post, the numbers written by `number` so that they read back exactly.
std::string FormatPost(std::string_view player, std::span<const Soul> souls, NumberText number);
// The path and query of a fetch for the souls with x in [from, to].
std::string FormatQuery(double from, double to, std::size_t limit, std::string_view player,
                        NumberText number);

// A whole text as a finite number, nothing before or after it. `out` holds what was read even
// when the text is refused, as std::from_chars leaves it.
bool ReadWholeNumber(std::string_view text, double& out);

}  // namespace seas
