// A soul as the harbour keeps it and the protocol carries it, and the reading of requests.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace harbour {

struct Soul {
    double x = 0;
    double y = 0;
    int type = 0;  // 0 speed bonus, 1 health bonus
    double value = 0;
    bool operator==(const Soul&) const = default;
};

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

bool IsPlayerId(const std::string& text);
// Checks one soul's fields; empty when it could have been left by a real boat.
std::string SoulFault(const Soul& soul);

Reading<Post> ReadPost(const std::string& body);
// The parameters of a fetch, each absent or as given; a missing limit is the largest.
Reading<Query> ReadQuery(const std::optional<std::string>& from,
                         const std::optional<std::string>& to,
                         const std::optional<std::string>& limit,
                         const std::optional<std::string>& player);

std::string SoulsJson(const std::vector<Soul>& souls);
std::string ErrorJson(const std::string& message);

}  // namespace harbour
