// The harbour's side of a post and a fetch: read strictly, every field checked. The page never
// reads one, and is built without this file.
#include "seas/Post.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace seas {

namespace {

using nlohmann::json;

template <typename T>
Reading<T> Refuse(int status, std::string message) {
    return Reading<T>{std::nullopt, status, std::move(message)};
}

// Whole numbers are taken too, as doubles. The kind is tested first because get throws on a value
// that is not a number.
bool ReadNumber(const json& field, double& out) {
    if (!field.is_number()) {
        return false;
    }
    out = field.get<double>();
    return std::isfinite(out);
}

// The whole text has to be digits: from_chars takes no sign for an unsigned type, stops at the x
// of "10x" short of the end, and reports a count too large for size_t through ec.
bool ReadCount(const std::string& text, std::size_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc{} && ptr == end;
}

const std::string kPlayerRule = "player is 32 lower-case hex digits";

// One soul of a post, every field checked; its fault, or empty.
std::string ReadSoul(const json& entry, Soul& soul) {
    if (!entry.is_object()) {
        return "each soul is an object";
    }
    const auto x = entry.find(field::kX);
    const auto y = entry.find(field::kY);
    const auto type = entry.find(field::kType);
    const auto value = entry.find(field::kValue);
    if (x == entry.end() || y == entry.end() || type == entry.end() || value == entry.end()) {
        return "each soul has x, y, type and value";
    }
    if (!ReadNumber(*x, soul.x) || !ReadNumber(*y, soul.y) || !ReadNumber(*value, soul.value)) {
        return "x, y and value are finite numbers";
    }
    // Goes by how the number is written: 1 passes, 1.0 is held as a floating-point number and is
    // refused.
    if (!type->is_number_integer()) {
        return "type is 0 or 1";
    }
    const auto typeNumber = type->get<std::int64_t>();
    // Compared while still 64 bits wide, since 4294967296 cut down to a 32-bit int would read as
    // 0. Any other number becomes -1, which SoulFault refuses.
    soul.type = typeNumber == 0 || typeNumber == 1 ? static_cast<int>(typeNumber) : -1;
    // The fields are known to be numbers by now; SoulFault checks their ranges and that value fits
    // x. At x 8000 a soul is born with 8000 / 16 / 500 + 1 = 2, so 2 passes and 2.1 does not.
    return std::string(SoulFault(soul));
}

}  // namespace

// The checks run from cheap to dear: size, stray bytes, JSON, player, number of souls, then each
// soul. The first to fail decides the status, 413 for too much and 400 for anything malformed.
// Members with other names are passed over.
Reading<Post> ReadPost(std::string_view body) {
    if (body.size() > kMaxBodyBytes) {
        return Refuse<Post>(413, "at most " + std::to_string(kMaxBodyBytes) + " bytes a request");
    }
    // The library would take a NUL byte for the end of the text and step over a byte-order
    // mark: a body is the JSON value and nothing else, as the client reads an answer.
    if (body.find('\0') != std::string_view::npos || body.substr(0, 3) == "\xEF\xBB\xBF") {
        return Refuse<Post>(400, "the body is not a JSON object");
    }
    // With exceptions turned off, broken JSON comes back as a discarded value, not as a throw.
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return Refuse<Post>(400, "the body is not a JSON object");
    }
    const auto player = doc.find(field::kPlayer);
    if (player == doc.end() || !player->is_string() || !IsPlayerId(player->get<std::string>())) {
        return Refuse<Post>(400, kPlayerRule);
    }
    const auto souls = doc.find(field::kSouls);
    if (souls == doc.end() || !souls->is_array()) {
        return Refuse<Post>(400, "souls is an array");
    }
    if (souls->size() > kMaxSoulsPerPost) {
        return Refuse<Post>(413,
                            "at most " + std::to_string(kMaxSoulsPerPost) + " souls a request");
    }
    Post post;
    post.player = player->get<std::string>();
    post.souls.reserve(souls->size());
    for (const json& entry : *souls) {
        Soul soul;
        // One bad soul refuses the whole post, so a caller never gets part of a list. An empty
        // list is taken.
        if (std::string fault = ReadSoul(entry, soul); !fault.empty()) {
            return Refuse<Post>(400, std::move(fault));
        }
        post.souls.push_back(soul);
    }
    return {std::move(post), 200, {}};
}

Reading<Query> ReadQuery(const std::optional<std::string>& from,
                         const std::optional<std::string>& to,
                         const std::optional<std::string>& limit,
                         const std::optional<std::string>& player) {
    Query query;
    // Both ends must be given, though their type lets them be absent. Equal ends pass the next
    // check and ask for a single x.
    if (!from || !to || !ReadWholeNumber(*from, query.from) || !ReadWholeNumber(*to, query.to)) {
        return Refuse<Query>(400, "from and to are numbers");
    }
    if (query.from > query.to) {
        return Refuse<Query>(400, "from is not past to");
    }
    query.limit = kMaxSoulsPerFetch;
    // ReadCount writes over the default set above, which stands only when no limit is given. A
    // limit of 0 is taken.
    if (limit && (!ReadCount(*limit, query.limit) || query.limit > kMaxSoulsPerFetch)) {
        return Refuse<Query>(400, "limit is a count up to " + std::to_string(kMaxSoulsPerFetch));
    }
    if (player) {
        // An absent player leaves query.player empty; one given as empty text is refused, as it is
        // not 32 digits long.
        if (!IsPlayerId(*player)) {
            return Refuse<Query>(400, kPlayerRule);
        }
        query.player = *player;
    }
    return {query, 200, {}};
}

bool ReadWholeNumber(std::string_view text, double& out) {
    const char* end = text.data() + text.size();
    // from_chars skips no blanks, takes no leading plus and ignores the locale. It does read "inf"
    // and "nan" as numbers, which is why isfinite is asked as well.
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc{} && ptr == end && std::isfinite(out);
}

}  // namespace seas
