// The harbour's answers: written by the harbour, read by the game's client strictly. The
// harbour is another machine to the game: anything it sends may be broken or hostile.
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

// The answer to a fetch, {"souls":[...]}; to a post, {"accepted":N}; a refusal, {"error":"..."}.
std::string SoulsJson(std::span<const Soul> souls);
std::string AcceptedJson(std::size_t count);
std::string ErrorJson(std::string_view message);

struct SoulsAnswer {
    std::vector<Soul> souls;  // sorted as sent; type 0 or 1
    std::size_t skipped = 0;  // well-formed souls left out: outside the stretch, or unreal
};
// Reads the answer to a fetch of [from, to] with `limit`. Nothing when it is not such an answer
// at all (not JSON, a field of the wrong type, a number that is not finite, more souls than
// asked for, or longer than kMaxAnswerBytes); `error` then says why.
std::optional<SoulsAnswer> ReadSoulsAnswer(std::string_view text, double from, double to,
                                           std::size_t limit, std::string* error = nullptr);

// The count in {"accepted":N}; nothing for any other text.
std::optional<long long> ReadAcceptedAnswer(std::string_view text);
// The message of a harbour's own refusal, {"error":"..."} and nothing else; nothing for any other
// text (a proxy's or another server's page, which says nothing about the souls).
std::optional<std::string> ReadErrorAnswer(std::string_view text);

}  // namespace seas
