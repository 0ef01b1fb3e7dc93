/*
 * Turns request bodies and query parameters into checked values, and souls and errors into JSON.
 * ReadPost and ReadQuery stop at the first fault and return a Reading with no value, a status and
 * a message; on success it holds the value and 200. Type tests come before each conversion,
 * because the JSON library throws when asked for the wrong type. SoulFault holds the rules for a
 * single soul, apart from how it was read.
 */
#include "harbour/Soul.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "harbour/Rules.h"

namespace harbour {

namespace {

using nlohmann::json;

template <typename T>
Reading<T> Refuse(int status, std::string message) {
    return Reading<T>{std::nullopt, status, std::move(message)};
}

// Integers and fractions both pass, strings and booleans do not. out may have been written even
// when the answer is false.
bool ReadNumber(const json& field, double& out) {
    if (!field.is_number()) {
        return false;
    }
    out = field.get<double>();
    return std::isfinite(out);
}

// A whole parameter as a finite number, nothing before or after it.
bool ParseDouble(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars also reads inf and nan, hence the last test. Comparing ptr with end refuses
    // trailing text such as 12px.
    return !text.empty() && ec == std::errc{} && ptr == end && std::isfinite(out);
}

// from_chars takes no sign for an unsigned type, so -1 and +5 are refused, as is a number too
// large for size_t.
bool ParseCount(const std::string& text, std::size_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc{} && ptr == end;
}

}  // namespace

// Upper case is refused, so an id has one spelling and cannot count as two names in the rate
// limit.
bool IsPlayerId(const std::string& text) {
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

// An empty string means the soul is sound.
std::string SoulFault(const Soul& soul) {
    // NaN compares false with everything and would slip through the range tests without isfinite.
    if (!std::isfinite(soul.x) || soul.x < 0 || soul.x > kMaxX) {
        return "x outside the sea";
    }
    // With the slack, y may run from 234 to 616.
    if (!std::isfinite(soul.y) || soul.y < kSeaTop - kSeaEdgeSlack ||
        soul.y > kSeaBottom + kSeaEdgeSlack) {
        return "y outside the sea";
    }
    if (soul.type != 0 && soul.type != 1) {
        return "type is 0 or 1";
    }
    // The game sets a soul's value from its x alone; any other value was not left by a boat.
    const double expected = SoulValueAtBirth(soul.x);
    // The tolerance is relative, for rounding on the way through JSON. At x = 8000 the expected
    // value is 8000 / 16 / 500 + 1 = 2, so the soul may be off by 2e-9. As x is not negative here,
    // expected is at least 1.
    if (!std::isfinite(soul.value) || std::abs(soul.value - expected) > 1e-9 * expected) {
        return "value is not the one a boat leaves at this x";
    }
    return {};
}

Reading<Post> ReadPost(const std::string& body) {
    // Measured before parsing, so an oversized body costs no parse.
    if (body.size() > kMaxBodyBytes) {
        return Refuse<Post>(413, "at most 65536 bytes a request");
    }
    // The false turns exceptions off: broken JSON comes back as a discarded value.
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return Refuse<Post>(400, "the body is not a JSON object");
    }
    const auto player = doc.find("player");
    if (player == doc.end() || !player->is_string() || !IsPlayerId(player->get<std::string>())) {
        return Refuse<Post>(400, "player is 32 lower-case hex digits");
    }
    const auto souls = doc.find("souls");
    if (souls == doc.end() || !souls->is_array()) {
        return Refuse<Post>(400, "souls is an array");
    }
    if (souls->size() > kMaxSoulsPerPost) {
        return Refuse<Post>(413, "at most 100 souls a request");
    }
    Post post;
    post.player = player->get<std::string>();
    post.souls.reserve(souls->size());
    for (const json& entry : *souls) {
        if (!entry.is_object()) {
            return Refuse<Post>(400, "each soul is an object");
        }
        Soul soul;
        const auto x = entry.find("x");
        const auto y = entry.find("y");
        const auto type = entry.find("type");
        const auto value = entry.find("value");
        if (x == entry.end() || y == entry.end() || type == entry.end() || value == entry.end()) {
            return Refuse<Post>(400, "each soul has x, y, type and value");
        }
        if (!ReadNumber(*x, soul.x) || !ReadNumber(*y, soul.y) || !ReadNumber(*value, soul.value)) {
            return Refuse<Post>(400, "x, y and value are finite numbers");
        }
        // 1.0 is refused too, since the library keeps it as a floating-point number.
        if (!type->is_number_integer()) {
            return Refuse<Post>(400, "type is 0 or 1");
        }
        const auto typeNumber = type->get<std::int64_t>();
        // Compared at 64 bits before narrowing: 4294967297 cast straight to int would typically
        // become 1 and pass. The -1 makes SoulFault refuse it.
        soul.type = typeNumber == 0 || typeNumber == 1 ? static_cast<int>(typeNumber) : -1;
        if (std::string fault = SoulFault(soul); !fault.empty()) {
            // One bad soul refuses the whole post, those already read included.
            return Refuse<Post>(400, fault);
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
    // Both bounds are required. They need not lie in the sea, and equal ones are accepted.
    if (!from || !to || !ParseDouble(*from, query.from) || !ParseDouble(*to, query.to)) {
        return Refuse<Query>(400, "from and to are numbers");
    }
    if (query.from > query.to) {
        return Refuse<Query>(400, "from is not past to");
    }
    // Stands when no limit is given. A limit of 0 is accepted.
    query.limit = kMaxLimit;
    if (limit && (!ParseCount(*limit, query.limit) || query.limit > kMaxLimit)) {
        return Refuse<Query>(400, "limit is a count up to 10000");
    }
    if (player) {
        if (!IsPlayerId(*player)) {
            return Refuse<Query>(400, "player is 32 lower-case hex digits");
        }
        query.player = *player;
    }
    return {query, 200, {}};
}

std::string SoulsJson(const std::vector<Soul>& souls) {
    // An explicit array, so that no souls gives [] and not null.
    json list = json::array();
    for (const Soul& soul : souls) {
        list.push_back({{"x", soul.x}, {"y", soul.y}, {"type", soul.type}, {"value", soul.value}});
    }
    return json{{"souls", std::move(list)}}.dump();
}

// Built through the library so that quotes in the message are escaped; dump throws on text that is
// not UTF-8.
std::string ErrorJson(const std::string& message) {
    return json{{"error", message}}.dump();
}

}  // namespace harbour
