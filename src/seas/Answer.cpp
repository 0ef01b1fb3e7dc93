#include "seas/Answer.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace seas {

namespace {

using Json = nlohmann::json;

// A value inside more containers than this is no answer of a harbour's, only a way to run the
// reader dry.
constexpr std::size_t kMaxDepth = 32;

// The library's word for text that is not JSON, with where it stopped; never the bytes it read,
// which are the harbour's and may be anything.
std::string NotJson(std::size_t position, const Json::exception& ex) {
    std::string why;
    if (ex.id == 406) {
        why = "a number out of range";
    } else {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: <why>; last read: ..."
        why = ex.what();
        if (const auto head = why.find(": "); head != std::string::npos) {
            why.erase(0, head + 2);
        }
        if (const auto read = why.find("; last read:"); read != std::string::npos) {
            why.erase(read);
        }
    }
    // The library counts the bytes read, the one it stopped at included.
    return why + " at byte " + std::to_string(position > 0 ? position - 1 : 0);
}

// True for a number's text with a digit other than zero before its exponent: one that only reads
// as zero because it is too small for a double.
bool TooSmall(const std::string& text) {
    for (char c : text) {
        if (c == 'e' || c == 'E') {
            break;
        }
        if (c >= '1' && c <= '9') {
            return true;
        }
    }
    return false;
}

// Which answer is read: the souls of a fetch, or the count of a post.
enum class Answer { Souls, Accepted };

// Reads a harbour's answer event by event as the library walks the text. It builds nothing but
// the souls: any other value is only walked over, so a long answer costs no more memory than its
// souls. Any refusal stops the walk, and `error` says why.
class AnswerReader {
public:
    AnswerReader(Answer answer, double from, double to, std::size_t limit)
        : answer_(answer), from_(from), to_(to), limit_(limit) {}

    const std::string& error() const { return error_; }
    bool sawWanted() const { return sawWanted_; }
    double accepted() const { return accepted_; }
    SoulsAnswer& souls() { return souls_; }

    bool Fail(std::string why) {
        if (error_.empty()) {
            error_ = std::move(why);
        }
        return false;
    }

    // The library's events.
    bool null() { return Value(Kind::Other); }
    bool boolean(bool) { return Value(Kind::Other); }
    bool string(Json::string_t&) { return Value(Kind::Other); }
    bool binary(Json::binary_t&) { return Value(Kind::Other); }
    bool number_integer(Json::number_integer_t value) {
        return TakeNumber(static_cast<double>(value));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return TakeNumber(static_cast<double>(value));
    }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        if (value == 0.0 && TooSmall(text)) {
            return Fail("a number out of range");
        }
        return TakeNumber(value);
    }
    bool start_object(std::size_t) { return Open(Kind::Object); }
    bool start_array(std::size_t) { return Open(Kind::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Json::string_t& name) {
        switch (roles_[depth_]) {
            case Role::Top:
                field_ =
                    name == (answer_ == Answer::Souls ? field::kSouls : field::kAccepted) ? 0 : -1;
                if (field_ == 0 && sawWanted_) {
                    return Fail("\"" + name + "\" given twice");
                }
                sawWanted_ = sawWanted_ || field_ == 0;
                return true;
            case Role::Soul:
                field_ = -1;
                for (int i = 0; i < 4; ++i) {
                    if (name == kFields[i]) {
                        if (seen_[i]) {
                            return Fail(WhichSoul() + "\"" + name + "\" given twice");
                        }
                        seen_[i] = true;
                        field_ = i;
                    }
                }
                return true;
            default:
                return true;
        }
    }
    bool parse_error(std::size_t position, const std::string&, const Json::exception& ex) {
        return Fail(NotJson(position, ex));
    }

private:
    enum class Kind { Object, Array, Number, Other };
    // What a container is to the answer; everything below the souls is walked over.
    enum class Role { None, Top, Souls, Soul, Other };
    static constexpr std::string_view kFields[4] = {field::kX, field::kY, field::kType,
                                                    field::kValue};

    // Souls are counted from 1, as a person reading the answer would.
    std::string WhichSoul() const { return "soul " + std::to_string(count_ + 1) + ": "; }

    // Every value passes here first: where it stands says what it may be.
    bool Value(Kind kind) {
        if (depth_ > kMaxDepth) {
            return Fail("nested too deep");
        }
        switch (roles_[depth_]) {
            case Role::None:
                return kind == Kind::Object || Fail("the answer is not an object");
            case Role::Top:
                if (field_ != 0) {
                    return true;
                }
                if (answer_ == Answer::Souls) {
                    return kind == Kind::Array || Fail("\"souls\" is not a list");
                }
                return kind == Kind::Number || Fail("\"accepted\" is not a number");
            case Role::Souls:
                return kind == Kind::Object || Fail(WhichSoul() + "not an object");
            case Role::Soul:
                return field_ < 0 || kind == Kind::Number ||
                       Fail(WhichSoul() + "\"" + std::string(kFields[field_]) +
                            "\" is not a number");
            case Role::Other:
                return true;
        }
        return true;
    }

    bool TakeNumber(double value) {
        if (!Value(Kind::Number)) {
            return false;
        }
        if (roles_[depth_] == Role::Top && field_ == 0) {
            accepted_ = value;
        } else if (roles_[depth_] == Role::Soul && field_ >= 0) {
            fields_[field_] = value;
        }
        return true;
    }

    bool Open(Kind kind) {
        if (!Value(kind)) {
            return false;
        }
        Role role = Role::Other;
        switch (roles_[depth_]) {
            case Role::None:
                role = Role::Top;
                break;
            case Role::Top:
                role = field_ == 0 ? Role::Souls : Role::Other;
                break;
            case Role::Souls:
                role = Role::Soul;
                seen_ = {};
                break;
            default:
                break;
        }
        roles_[++depth_] = role;
        return true;
    }

    bool Close() {
        const bool soulDone = roles_[depth_] == Role::Soul;
        --depth_;
        return !soulDone || TakeSoul();
    }

    // One soul's object is done: the four fields once each, all numbers; others walked over.
    bool TakeSoul() {
        for (int i = 0; i < 4; ++i) {
            if (!seen_[i]) {
                return Fail(WhichSoul() + "no \"" + std::string(kFields[i]) + "\"");
            }
        }
        if (++count_ > limit_) {
            return Fail("more souls than asked for");
        }
        Soul soul;
        soul.x = fields_[0];
        soul.y = fields_[1];
        // Only 0 and 1 are types; anything else (also 0.5) is kept out of the int's range.
        soul.type = fields_[2] == 0.0 ? 0 : fields_[2] == 1.0 ? 1 : -1;
        soul.value = fields_[3];
        if (SoulFault(soul).empty() && soul.x >= from_ && soul.x <= to_) {
            souls_.souls.push_back(soul);
        } else {
            ++souls_.skipped;
        }
        return true;
    }

    Answer answer_;
    double from_;
    double to_;
    std::size_t limit_;
    std::string error_;
    // The containers open around the next value, and what each is; index 0 is outside them all.
    std::size_t depth_ = 0;
    std::array<Role, kMaxDepth + 2> roles_{};
    // The member whose value comes next: in the answer 0 for the one read, in a soul its field;
    // -1 for one walked over.
    int field_ = -1;
    bool sawWanted_ = false;
    double accepted_ = 0.0;
    std::array<double, 4> fields_{};
    std::array<bool, 4> seen_{};
    std::size_t count_ = 0;
    SoulsAnswer souls_;
};

// Walks `text` through `reader`; false when it is not JSON or the reader refused it.
bool Walk(std::string_view text, AnswerReader& reader) {
    // The library would step over a byte-order mark, and take a NUL byte for the end of the
    // text; no harbour sends either.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        return reader.Fail("a byte-order mark at byte 0");
    }
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return reader.Fail("a NUL byte at byte " + std::to_string(nul));
    }
    return Json::sax_parse(text.begin(), text.end(), &reader);
}

}  // namespace

std::string SoulsJson(std::span<const Soul> souls) {
    Json list = Json::array();
    for (const Soul& soul : souls) {
        list.push_back({{field::kX, soul.x},
                        {field::kY, soul.y},
                        {field::kType, soul.type},
                        {field::kValue, soul.value}});
    }
    return Json{{field::kSouls, std::move(list)}}.dump();
}

std::string AcceptedJson(std::size_t count) {
    return Json{{field::kAccepted, count}}.dump();
}

std::string ErrorJson(std::string_view message) {
    return Json{{field::kError, message}}.dump();
}

std::optional<SoulsAnswer> ReadSoulsAnswer(std::string_view text, double from, double to,
                                           std::size_t limit, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<SoulsAnswer> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    if (text.size() > kMaxAnswerBytes) {
        return fail("the answer is longer than any harbour sends");
    }
    AnswerReader reader(Answer::Souls, from, to, limit);
    if (!Walk(text, reader)) {
        return fail(reader.error().empty() ? "not an answer" : reader.error());
    }
    if (!reader.sawWanted()) {
        return fail("no \"" + std::string(field::kSouls) + "\" in the answer");
    }
    return std::move(reader.souls());
}

std::optional<long long> ReadAcceptedAnswer(std::string_view text) {
    if (text.size() > kMaxAnswerBytes) {
        return std::nullopt;
    }
    AnswerReader reader(Answer::Accepted, 0.0, 0.0, 0);
    if (!Walk(text, reader) || !reader.sawWanted()) {
        return std::nullopt;
    }
    const double accepted = reader.accepted();
    if (accepted < 0 || accepted > 1e9 || accepted != std::floor(accepted)) {
        return std::nullopt;
    }
    return static_cast<long long>(accepted);
}

std::optional<std::string> ReadErrorAnswer(std::string_view text) {
    if (text.size() > kMaxAnswerBytes) {
        return std::nullopt;
    }
    const Json answer = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object() || answer.size() != 1) {
        return std::nullopt;
    }
    const auto error = answer.find(field::kError);
    if (error == answer.end() || !error->is_string()) {
        return std::nullopt;
    }
    return error->get<std::string>();
}

}  // namespace seas
