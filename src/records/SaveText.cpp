#include "records/SaveText.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/TextLines.h"
#include "kit/NumberChars.h"

namespace records {

namespace {

// White space as the "C" locale knows it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at;
}

// Where the number starts after the leading white space.
std::size_t SkipSpace(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    return at;
}

std::size_t SkipSign(std::string_view text, std::size_t at) {
    return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

// The longest decimal floating-point number at `begin`: sign, digits, an optional fraction and
// an optional exponent (kept only when it has digits). Returns `begin` when there is none.
std::size_t EndOfDecimal(std::string_view text, std::size_t begin) {
    const std::size_t wholeBegin = SkipSign(text, begin);
    const std::size_t wholeEnd = SkipDigits(text, wholeBegin);
    std::size_t end = wholeEnd;
    bool hasDigits = wholeEnd > wholeBegin;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = SkipDigits(text, end + 1);
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits) {
        return begin;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        const std::size_t exponentBegin = SkipSign(text, end + 1);
        const std::size_t exponentEnd = SkipDigits(text, exponentBegin);
        if (exponentEnd > exponentBegin) {
            end = exponentEnd;
        }
    }
    return end;
}

// from_chars takes no '+'; the sign is already checked to stand before a digit or point.
const char* SkipPlus(const char* first) {
    return *first == '+' ? first + 1 : first;
}

// Room for the longest double in fixed notation with 12 decimals and a sign.
constexpr std::size_t kFixed12Room = std::numeric_limits<double>::max_exponent10 + 32;
// Three such numbers, two 32-bit ints, five commas and the line end.
constexpr std::size_t kLongestItemLine = 3 * kFixed12Room + 2 * 12 + 6;
// What a soul's line usually takes, to size the text once for the common sea.
constexpr std::size_t kUsualItemLine = 64;

char* PutFixed12Slowly(char* at, double value) {
    return kit::PutFixed(at, at + kFixed12Room, value, 12).ptr;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Six digits, leading zeros kept.
void PutSixDigits(char* at, std::uint32_t six) {
    for (int pair = 2; pair >= 0; --pair) {
        std::memcpy(at + 2 * pair, kDigitPairs + 2 * (six % 100), 2);
        six /= 100;
    }
}

// The same text as to_chars in fixed notation with 12 decimals, some three times faster for the
// numbers a sea holds (between 2^-47 and 2^52): a double is a whole number of 2^-shift, so its
// decimals come exactly from integer arithmetic, rounded half to even as to_chars rounds. Other
// numbers (and infinities, NaN) take to_chars itself. The exit write of millions of souls spends
// most of its time here.
char* PutFixed12(char* at, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr int kMantissaBits = 52;
    const int biased = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
    const int shift = 1075 - biased;  // |value| = mantissa / 2^shift
    if (biased == 0 || shift <= 0 || shift > 100) {
        return PutFixed12Slowly(at, value);
    }
    using Wide = unsigned __int128;
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t{1} << kMantissaBits) - 1)) | (std::uint64_t{1} << kMantissaBits);
    std::uint64_t whole = shift >= 64 ? 0 : mantissa >> shift;
    const std::uint64_t fraction =
        shift >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << shift) - 1);
    // fraction * 10^12 / 2^shift == fraction * 5^12 / 2^(shift - 12)
    constexpr std::uint64_t kFivePow12 = 244140625;
    const Wide scaled = Wide{fraction} * kFivePow12;
    std::uint64_t decimals = 0;
    if (shift <= 12) {
        decimals = static_cast<std::uint64_t>(scaled << (12 - shift));
    } else {
        const int dropped = shift - 12;
        decimals = static_cast<std::uint64_t>(scaled >> dropped);
        const Wide rest = scaled & ((Wide{1} << dropped) - 1);
        const Wide half = Wide{1} << (dropped - 1);
        if (rest > half || (rest == half && (decimals & 1) != 0)) {
            ++decimals;
        }
    }
    constexpr std::uint64_t kTenPow12 = 1000000000000;
    if (decimals == kTenPow12) {
        decimals = 0;
        ++whole;
    }
    if ((bits >> 63) != 0) {
        *at++ = '-';
    }
    at = std::to_chars(at, at + 20, whole).ptr;
    *at++ = '.';
    PutSixDigits(at, static_cast<std::uint32_t>(decimals / 1000000));
    PutSixDigits(at + 6, static_cast<std::uint32_t>(decimals % 1000000));
    return at + 12;
}

char* PutInt(char* at, std::int32_t value) {
    return std::to_chars(at, at + 12, value).ptr;
}

}  // namespace

void AppendItemsText(std::string& text, std::span<const ItemRow> rows) {
    text.reserve(text.size() + rows.size() * kUsualItemLine);
    char line[kLongestItemLine];
    for (const ItemRow& row : rows) {
        char* at = PutFixed12(line, row.x);
        *at++ = ',';
        at = PutFixed12(at, row.y);
        *at++ = ',';
        at = PutInt(at, row.type);
        *at++ = ',';
        at = PutInt(at, row.age);
        *at++ = ',';
        at = PutFixed12(at, row.value);
        *at++ = ',';
        *at++ = '\n';
        text.append(line, at);
    }
}

std::string FormatFixed12(double value) {
    char buffer[kFixed12Room];
    return std::string(buffer, PutFixed12(buffer, value));
}

std::string FormatStatsText(double record) {
    return "highscore=" + FormatFixed12(record) + "\n";
}

std::string FormatItemsText(const std::vector<ItemRow>& rows) {
    std::string text;
    AppendItemsText(text, rows);
    return text;
}

namespace {

// One plain decimal field of a line as the game writes it, ended by ','; `p` moves past the
// comma. False for anything else (spaces, a '+', an exponent, a number out of range).
template <typename Number>
bool ReadPlainField(const char*& p, const char* end, Number& value) {
    const char* start = p;
    if (p < end && *p == '-') {
        ++p;
    }
    const char* digits = p;
    while (p < end && IsDigit(*p)) {
        ++p;
    }
    if (p == digits) {
        return false;
    }
    if constexpr (std::is_floating_point_v<Number>) {
        if (p < end && *p == '.') {
            const char* fraction = ++p;
            while (p < end && IsDigit(*p)) {
                ++p;
            }
            if (p == fraction) {
                return false;
            }
        }
    }
    if (p == end || *p != ',') {
        return false;
    }
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>) {
        result = kit::ReadDouble(start, p, value);
    } else {
        result = std::from_chars(start, p, value);
    }
    if (result.ec != std::errc() || result.ptr != p) {
        return false;
    }
    ++p;
    return true;
}

}  // namespace

bool ReadPlainItemLine(std::string_view line, ItemRow& row) {
    const char* p = line.data();
    const char* end = p + line.size();
    return ReadPlainField(p, end, row.x) && ReadPlainField(p, end, row.y) &&
           ReadPlainField(p, end, row.type) && ReadPlainField(p, end, row.age) &&
           ReadPlainField(p, end, row.value) && p == end;
}

ReadReport ForEachTextLine(const std::string& path,
                           const std::function<void(const std::string&)>& take,
                           const std::function<bool()>& keepGoing, const TextCaps& caps) {
    LineRules rules;
    rules.largestFile = caps.largestFile;
    rules.longestLine = caps.longestLine;
    rules.ends = LineEnds::Any;
    rules.skipByteOrderMark = true;
    rules.skipEmptyLines = true;
    rules.keepGoing = keepGoing;
    TextLines lines = TextLines::OfFile(path, std::move(rules));
    std::string text;  // one allocation for every line of a long file
    for (std::string_view line; lines.Next(&line);) {
        text.assign(line);
        take(text);
    }
    const TextReadReport& report = lines.report();
    switch (report.outcome) {
        case TextReadOutcome::Read:
            return {};
        case TextReadOutcome::Missing:
            return {ReadOutcome::Missing, report.reason};
        case TextReadOutcome::Stopped:
            return {ReadOutcome::Stopped, {}};
        case TextReadOutcome::TooLarge:
            return {ReadOutcome::Unreadable, report.reason + ", more than the " +
                                                 std::to_string(caps.largestFile) +
                                                 " such a file may hold"};
        case TextReadOutcome::Unreadable:
        case TextReadOutcome::NotAFile:
            break;
    }
    return {ReadOutcome::Unreadable, report.reason};
}

}  // namespace records

namespace records {

double ReadLenientDouble(std::string_view text) {
    const std::size_t begin = SkipSpace(text);
    const std::size_t end = EndOfDecimal(text, begin);
    if (end == begin) {
        return 0.0;
    }
    double value = 0.0;
    const auto result =
        kit::ReadDouble(records::SkipPlus(text.data() + begin), text.data() + end, value);
    return result.ec == std::errc() ? value : 0.0;
}

int ReadLenientInt(std::string_view text) {
    const std::size_t begin = SkipSpace(text);
    const std::size_t digitsBegin = SkipSign(text, begin);
    const std::size_t end = SkipDigits(text, digitsBegin);
    if (end == digitsBegin) {
        return 0;
    }
    int value = 0;
    const auto result = std::from_chars(SkipPlus(text.data() + begin), text.data() + end, value);
    return result.ec == std::errc() ? value : 0;
}

bool ReadStrictInt(std::string_view text, int min, int max, int* value) {
    int parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace records
