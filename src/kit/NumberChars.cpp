#include "kit/NumberChars.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace kit {

namespace {

std::to_chars_result Put(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

// inf, -inf, nan, -nan, 0 and -0, as the standard library writes them.
bool SpecialText(double value, std::string* text) {
    const char* sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) {
        *text = std::string(sign) + "nan";
    } else if (std::isinf(value)) {
        *text = std::string(sign) + "inf";
    } else if (value == 0.0) {
        *text = std::string(sign) + "0";
    } else {
        return false;
    }
    return true;
}

// A positive finite double as significant digits (no trailing zeros) and the decimal exponent of
// the first one: value ~ d.ddd * 10^exponent.
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits Scientific(double value, int significant) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
    Digits out;
    const char* e = std::strchr(text, 'e');
    for (const char* p = text; p < e; ++p) {
        if (*p != '.') {
            out.digits += *p;
        }
    }
    out.exponent = std::atoi(e + 1);
    return out;
}

double ValueOf(const Digits& d) {
    const std::string text =
        d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
    return std::strtod(text.c_str(), nullptr);
}

// The next number of as many digits upwards ("199" -> "200", "999" -> "100" one place up).
Digits NextUp(Digits d) {
    int at = static_cast<int>(d.digits.size()) - 1;
    while (at >= 0 && d.digits[at] == '9') {
        d.digits[at--] = '0';
    }
    if (at < 0) {
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        ++d.exponent;
    } else {
        ++d.digits[at];
    }
    return d;
}

// The fewest digits that read back exactly, the nearest of them: printf's correctly rounded
// digits, or when they fall just outside the values that read back as `value` (below a power of
// two, where the gap downwards is the narrower), the next ones up.
Digits Shortest(double value) {
    Digits found;
    for (int significant = 1; significant <= 17; ++significant) {
        found = Scientific(value, significant);
        const double back = ValueOf(found);
        if (back == value) {
            break;
        }
        if (back < value && ValueOf(NextUp(found)) == value) {
            found = NextUp(found);
            break;
        }
    }
    while (found.digits.size() > 1 && found.digits.back() == '0') {
        found.digits.pop_back();
    }
    return found;
}

std::string ScientificText(const Digits& d) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text += '.';
        text.append(d.digits, 1);
    }
    char exponent[16];  // a double's exponent has at most three digits; room for any int
    std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                  std::abs(d.exponent));
    return text + exponent;
}

// Whole numbers are written exactly, all their digits, not the shortest digits padded with zeros.
std::string FixedText(const Digits& d, double value) {
    const int count = static_cast<int>(d.digits.size());
    if (d.exponent + 1 >= count) {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    if (d.exponent >= 0) {
        return d.digits.substr(0, d.exponent + 1) + "." + d.digits.substr(d.exponent + 1);
    }
    return "0." + std::string(-d.exponent - 1, '0') + d.digits;
}

std::size_t FixedLength(const Digits& d) {
    const int count = static_cast<int>(d.digits.size());
    if (d.exponent >= 0) {
        return d.exponent + 1 >= count ? d.exponent + 1 : count + 1;
    }
    return 1 + -d.exponent + count;
}

bool StartsWithWord(const char* first, const char* last, const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(last - first) < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if ((first[i] | 0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

// "inf", "infinity" or "nan" with an optional "(chars)", any case; the end of the word read.
const char* ReadNotANumber(const char* first, const char* last, double* value) {
    if (StartsWithWord(first, last, "inf")) {
        *value = std::numeric_limits<double>::infinity();
        return first + (StartsWithWord(first, last, "infinity") ? 8 : 3);
    }
    if (!StartsWithWord(first, last, "nan")) {
        return first;
    }
    *value = std::numeric_limits<double>::quiet_NaN();
    const char* p = first + 3;
    if (p < last && *p == '(') {
        const char* q = p + 1;
        while (q < last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) {
            ++q;
        }
        if (q < last && *q == ')') {
            return q + 1;
        }
    }
    return p;
}

const char* SkipDigits(const char* p, const char* last, bool* nonZero) {
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
        *nonZero = *nonZero || *p != '0';
    }
    return p;
}

// The end of a decimal number: digits with an optional point, then an exponent if it has digits.
const char* EndOfDecimal(const char* p, const char* last, bool* nonZero) {
    const char* start = p;
    p = SkipDigits(p, last, nonZero);
    std::size_t digits = p - start;
    if (p < last && *p == '.') {
        const char* fraction = p + 1;
        p = SkipDigits(fraction, last, nonZero);
        digits += p - fraction;
    }
    if (digits == 0) {
        return start;
    }
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < last && (*q == '+' || *q == '-')) {
            ++q;
        }
        bool ignored = false;
        const char* end = SkipDigits(q, last, &ignored);
        if (end > q) {
            p = end;
        }
    }
    return p;
}

}  // namespace

std::to_chars_result PutShortestByPrintf(char* first, char* last, double value) {
    std::string text;
    if (SpecialText(value, &text)) {
        return Put(first, last, text);
    }
    const Digits d = Shortest(std::fabs(value));
    const std::string scientific = ScientificText(d);
    // The shorter form, fixed when both are as long.
    text = FixedLength(d) <= scientific.size() ? FixedText(d, std::fabs(value)) : scientific;
    return Put(first, last, (std::signbit(value) ? "-" : "") + text);
}

std::to_chars_result PutFixedByPrintf(char* first, char* last, double value, int decimals) {
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.pop_back();
    return Put(first, last, text);
}

std::from_chars_result ReadDoubleByStrtod(const char* first, const char* last, double& value) {
    const bool negative = first < last && *first == '-';
    const char* start = first + (negative ? 1 : 0);
    double special = 0.0;
    if (const char* end = ReadNotANumber(start, last, &special); end > start) {
        value = negative ? -special : special;
        return {end, std::errc()};
    }
    bool nonZero = false;
    const char* end = EndOfDecimal(start, last, &nonZero);
    if (end == start) {
        return {first, std::errc::invalid_argument};
    }
    const std::string text(first, end);
    const double read = std::strtod(text.c_str(), nullptr);
    if (std::isinf(read) || (read == 0.0 && nonZero)) {
        return {end, std::errc::result_out_of_range};
    }
    value = read;
    return {end, std::errc()};
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

std::to_chars_result PutShortest(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}

std::to_chars_result PutFixed(char* first, char* last, double value, int decimals) {
    return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
}

std::from_chars_result ReadDouble(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}

#else

std::to_chars_result PutShortest(char* first, char* last, double value) {
    return PutShortestByPrintf(first, last, value);
}

std::to_chars_result PutFixed(char* first, char* last, double value, int decimals) {
    return PutFixedByPrintf(first, last, value, decimals);
}

std::from_chars_result ReadDouble(const char* first, const char* last, double& value) {
    return ReadDoubleByStrtod(first, last, value);
}

#endif

}  // namespace kit
