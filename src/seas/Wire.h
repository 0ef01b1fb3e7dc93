// The words the game and the harbour exchange: the path of the souls, the parameters of a fetch
// and the JSON field names of a post and its answers.
#pragma once
#include <string>
#include <string_view>

namespace seas {

// Where souls are posted and fetched.
constexpr std::string_view kSoulsPath = "/v1/souls";

namespace field {
// A post: {"player":..., "souls":[{"x":..,"y":..,"type":..,"value":..}, ...]}; a fetch's
// answer holds the same "souls", a post's answer {"accepted":N}, a refusal {"error":"..."}.
constexpr std::string_view kPlayer = "player";
constexpr std::string_view kSouls = "souls";
constexpr std::string_view kX = "x";
constexpr std::string_view kY = "y";
constexpr std::string_view kType = "type";
constexpr std::string_view kValue = "value";
constexpr std::string_view kAccepted = "accepted";
constexpr std::string_view kError = "error";
// A fetch's parameters: the souls with x in [from, to], at most limit, none of player's own.
constexpr std::string_view kFrom = "from";
constexpr std::string_view kTo = "to";
constexpr std::string_view kLimit = "limit";
}  // namespace field

// How a side writes a number in its text: the game's client passes its own, which writes the
// same bytes on every platform it is built for.
using NumberText = std::string (*)(double);

}  // namespace seas
