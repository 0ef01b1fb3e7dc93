/*
 * Turns souls into the text of a post or a query, and reads a harbour's answers in one strict pass
 * that checks while it parses. The two answer readers give the JSON reader callbacks: an object's
 * callback gets a key and must consume its value, an array's callback must consume one element. A
 * false from any of them ends the whole walk. Broken structure rejects the answer, while a
 * well-formed soul that is unreal or outside the asked stretch is only counted as skipped.
 */
#include "records/HarbourAnswer.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "world/Item.h"

namespace records {

namespace {

// Nesting deeper than this is no answer of a harbour's, only a way to run the reader dry.
constexpr int kMaxDepth = 32;

// Without a precision, to_chars writes the shortest text that reads back to the same double,
// whatever the locale: 0.1 gives "0.1". Such a text needs at most 24 characters, so the buffer
// cannot run out.
std::string Number(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A strict reader of the JSON a harbour answers with. It builds nothing but the souls: any other
// value is only walked over, so a long answer costs no more memory than its souls.
class JsonReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The first message wins, because the innermost failure knows the real cause and the levels
    // above may fail after it. It returns false so that a check can end in `return Fail(...)`. The
    // byte is where reading had got to, counted from 0.
    bool Fail(std::string why) {
        if (error_.empty()) {
            error_ = std::move(why) + " at byte " + std::to_string(at_);
        }
        return false;
    }
    const std::string& error() const { return error_; }

    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // Blanks are consumed even when the answer is false; JSON allows them between tokens, so
    // nothing is lost.
    bool Peek(char c) {
        Space();
        return at_ < text_.size() && text_[at_] == c;
    }
    bool Take(char c) {
        if (!Peek(c)) {
            return false;
        }
        ++at_;
        return true;
    }
    bool Expect(char c) { return Take(c) || Fail(std::string("expected '") + c + "'"); }
    bool AtEnd() {
        Space();
        return at_ == text_.size();
    }

    // A string; its escapes are checked, and kept only as far as a key needs them.
    bool String(std::string* out) {
        // With `out` null the string is checked in the same way but stored nowhere.
        if (!Take('"')) {
            return Fail("expected a string");
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("a control character in a string");
            }
            if (c != '\\') {
                if (out != nullptr) {
                    out->push_back(c);
                }
                continue;
            }
            if (at_ >= text_.size()) {
                break;
            }
            const char e = text_[at_++];
            static constexpr std::string_view kSimple = "\"\\/bfnrt";
            if (e == 'u') {
                // at_ never passes the size, so the subtraction cannot wrap. With fewer than four
                // characters left the string cannot end either, and the break leads to that
                // message.
                if (text_.size() - at_ < 4) {
                    break;
                }
                for (int i = 0; i < 4; ++i) {
                    if (!std::isxdigit(static_cast<unsigned char>(text_[at_ + i]))) {
                        return Fail("a bad \\u escape");
                    }
                }
                at_ += 4;
                if (out != nullptr) {
                    out->push_back('?');  // no key we read holds one
                }
            } else if (kSimple.find(e) != std::string_view::npos) {
                if (out != nullptr) {
                    // Escapes for control characters become '?' too, so a key holding one matches
                    // no name that is looked for and its value is walked over.
                    out->push_back(e == '"' || e == '\\' || e == '/' ? e : '?');
                }
            } else {
                return Fail("a bad escape");
            }
        }
        return Fail("a string without its end");
    }

    // A number as JSON writes it: no NaN, no infinity, no hexadecimal, no leading '+' or zeros.
    bool Num(double* out) {
        Space();
        const std::size_t start = at_;
        // Steps over a run of digits and returns its length, so 0 means that a required digit is
        // missing.
        auto digits = [this] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const std::size_t intStart = at_;
        const std::size_t intDigits = digits();
        // A single 0 may stand before a point, as in 0.5, but 007 has three digits starting with 0
        // and is refused. A lone "-" has none and is refused as well.
        if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0')) {
            return Fail("expected a number");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                return Fail("a number without digits after its point");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return Fail("a number without digits in its exponent");
            }
        }
        double value = 0.0;
        // The grammar is settled by now, so this only converts. It must stop exactly at at_, and
        // 1e999, which fits no double, is reported as out of range.
        const auto [stop, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        if (error != std::errc() || stop != text_.data() + at_ || !std::isfinite(value)) {
            return Fail("a number out of range");
        }
        *out = value;
        return true;
    }

    bool Word(std::string_view word) {
        Space();
        // substr shortens itself near the end of the text, so a cut-off word simply compares
        // unequal. For "truex" this succeeds, and the x then fails where the caller wants a comma
        // or a bracket.
        if (text_.substr(at_, word.size()) != word) {
            return Fail("expected a value");
        }
        at_ += word.size();
        return true;
    }

    // Walks over any one value.
    bool Skip(int depth) {
        // Skip calls itself through Members and Elements with depth + 1, so this bound also limits
        // the call stack: depth 32 is still read, 33 is not.
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        Space();
        if (at_ >= text_.size()) {
            return Fail("expected a value");
        }
        switch (text_[at_]) {
            case '"':
                return String(nullptr);
            case '{':
                return Members(depth,
                               [this, depth](const std::string&) { return Skip(depth + 1); });
            case '[':
                return Elements(depth, [this, depth] { return Skip(depth + 1); });
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            // Whatever starts no other value is tried as a number, which fails if it is none.
            default: {
                double ignored = 0.0;
                return Num(&ignored);
            }
        }
    }

    // An object, each member's value left to `member` with its key.
    template <typename Member>
    bool Members(int depth, Member member) {
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        if (!Expect('{')) {
            return false;
        }
        // The empty object is settled before the loop, because the loop demands a key each time
        // round. That is also why {"a":1,} fails: after the comma a string must follow.
        if (Take('}')) {
            return true;
        }
        do {
            std::string key;
            // The order is the grammar's: key, colon, value. `member` must leave the reader just
            // past the value, or the test for a comma goes wrong.
            if (!String(&key) || !Expect(':') || !member(key)) {
                return false;
            }
        } while (Take(','));
        return Expect('}');
    }

    // An array, each element left to `element`, which must consume exactly one value. As with
    // objects, a comma promises another element, so [1,] fails.
    template <typename Element>
    bool Elements(int depth, Element element) {
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        if (!Expect('[')) {
            return false;
        }
        if (Take(']')) {
            return true;
        }
        do {
            if (!element()) {
                return false;
            }
        } while (Take(','));
        return Expect(']');
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

// One soul's object: the four fields once each, all numbers; others are walked over.
bool ReadSoul(JsonReader& reader, ItemRow* soul) {
    // One index ties the three arrays together: fields[i] and seen[i] belong to kNames[i].
    double fields[4] = {};
    bool seen[4] = {};
    static constexpr std::string_view kNames[4] = {"x", "y", "type", "value"};
    // The answer's object is depth 0, its array 1, a soul 2, and the values of a soul's unknown
    // members 3.
    const bool read = reader.Members(2, [&](const std::string& key) {
        for (int i = 0; i < 4; ++i) {
            if (key == kNames[i]) {
                if (seen[i]) {
                    return reader.Fail("\"" + key + "\" given twice");
                }
                seen[i] = true;
                // A quoted number such as "5" is no number here and fails the whole answer, not
                // just this soul.
                return reader.Num(&fields[i]);
            }
        }
        return reader.Skip(3);
    });
    if (!read) {
        return false;
    }
    // A missing field must be caught by `seen`, since its 0.0 would look like a value that was
    // sent.
    for (int i = 0; i < 4; ++i) {
        if (!seen[i]) {
            return reader.Fail("a soul without \"" + std::string(kNames[i]) + "\"");
        }
    }
    soul->x = fields[0];
    soul->y = fields[1];
    // Only 0 and 1 are types; anything else (also 0.5) is kept out of the int's range.
    soul->type = fields[2] == 0.0 ? 0 : fields[2] == 1.0 ? 1 : -1;
    soul->age = 0;
    soul->value = fields[3];
    return true;
}

}  // namespace

bool IsPlayerId(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        // Upper case is refused, so one id has one spelling.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool IsRealSoul(const ItemRow& soul) {
    // The range test is written positively and then negated: a NaN makes every comparison false,
    // and so ends up refused.
    if (!(soul.x >= 0.0 && soul.x <= kMaxSoulX && soul.y >= kMinSoulY && soul.y <= kMaxSoulY) ||
        (soul.type != 0 && soul.type != 1) || !std::isfinite(soul.value)) {
        return false;
    }
    // The value is the one the game gives a soul at x; a little slack for a harbour that keeps
    // its numbers in another form.
    const double born = SoulValueAtBirth(soul.x);
    // The slack is relative: a birth value of 1000 may be off by 0.000001.
    return std::abs(soul.value - born) <= 1e-9 * born;
}

// The id goes in unescaped, so it must have passed IsPlayerId, whose digits and letters need no
// escaping.
std::string FormatSoulsPost(std::string_view player, std::span<const ItemRow> souls) {
    std::string text = "{\"player\":\"" + std::string(player) + "\",\"souls\":[";
    for (std::size_t i = 0; i < souls.size(); ++i) {
        const ItemRow& soul = souls[i];
        text += (i > 0 ? ",{\"x\":" : "{\"x\":") + Number(soul.x) + ",\"y\":" + Number(soul.y) +
                ",\"type\":" + std::to_string(soul.type) + ",\"value\":" + Number(soul.value) + "}";
    }
    return text + "]}";
}

std::string FormatSoulsQuery(double from, double to, std::size_t limit, std::string_view player) {
    return "/v1/souls?from=" + Number(from) + "&to=" + Number(to) +
           "&limit=" + std::to_string(limit) + "&player=" + std::string(player);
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
    JsonReader reader(text);
    SoulsAnswer answer;
    // Tells an empty list, which is a good answer, from a missing one, which is an error.
    bool sawSouls = false;
    std::size_t count = 0;
    const bool read = reader.Members(0, [&](const std::string& key) {
        if (key != "souls") {
            return reader.Skip(1);
        }
        if (sawSouls) {
            return reader.Fail("\"souls\" given twice");
        }
        sawSouls = true;
        return reader.Elements(1, [&] {
            ItemRow soul;
            if (!ReadSoul(reader, &soul)) {
                return false;
            }
            // Skipped souls count too: with a limit of 2, a third soul fails the answer even if
            // one of the three was left out.
            if (++count > limit) {
                return reader.Fail("more souls than asked for");
            }
            if (IsRealSoul(soul) && soul.x >= from && soul.x <= to) {
                answer.souls.push_back(soul);
            } else {
                ++answer.skipped;
            }
            return true;
        });
    });
    if (!read) {
        return fail(reader.error());
    }
    // Members stops at the closing brace, so anything but blanks after it has to be caught here.
    if (!reader.AtEnd()) {
        return fail("text after the answer");
    }
    if (!sawSouls) {
        return fail("no \"souls\" in the answer");
    }
    return answer;
}

std::optional<long long> ReadAcceptedAnswer(std::string_view text) {
    if (text.size() > kMaxAnswerBytes) {
        return std::nullopt;
    }
    JsonReader reader(text);
    std::optional<double> accepted;
    const bool read = reader.Members(0, [&](const std::string& key) {
        if (key != "accepted") {
            return reader.Skip(1);
        }
        double value = 0.0;
        // A second "accepted" ends the read, even if it repeats the same number.
        if (accepted || !reader.Num(&value)) {
            return false;
        }
        accepted = value;
        return true;
    });
    // `accepted` is tested before it is dereferenced. The range and whole-number tests make the
    // cast below exact: 3e2 gives 300, while 2.5 and -1 give nothing.
    if (!read || !reader.AtEnd() || !accepted || *accepted < 0 || *accepted > 1e9 ||
        *accepted != std::floor(*accepted)) {
        return std::nullopt;
    }
    return static_cast<long long>(*accepted);
}

}  // namespace records
