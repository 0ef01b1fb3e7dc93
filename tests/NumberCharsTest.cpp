// The printf and strtod stand-ins for the standard library's number text give the very same bytes
// and values, so that a save or a recording reads and writes alike in every build.
#include "kit/NumberChars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The kit's number conversions are held against std::to_chars and std::from_chars on the same
// inputs. For writing, hard values, powers of two, random bits and sea positions all go through
// ExpectSameText, which turns each result into a string here and compares the bytes. For reading,
// the error code, the stopping place and the value must agree. The last two tests need no
// reference: one reads back what was written, the other offers too little room. The writers put no
// terminator after the text, so a result is valid only from its start up to result.ptr.
std::string Text(std::to_chars_result result, char* start) {
    EXPECT_EQ(result.ec, std::errc());
    return std::string(start, result.ptr);
}

// Copying the bytes is the defined way to reinterpret them; reading through a cast pointer would
// break the aliasing rules. Every pattern is allowed, so the result may be an infinity, a NaN or a
// subnormal. 0x3FF0000000000000, for one, gives 1.0.
double FromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The standard library's text is the reference, first in its shortest form and then with a fixed
// number of decimals, from none to 17, about as many significant digits as a double needs.
void ExpectSameText(double value) {
    // The longest text comes from the lowest double with 17 decimals: a sign, 309 digits, the
    // point and 17 more make 328 characters, so 512 leaves room.
    char expected[512];
    char actual[512];
    // This is a copy, so the loop below can reuse the `expected` buffer while the failure messages
    // still name the value.
    const std::string want =
        Text(std::to_chars(expected, expected + sizeof expected, value), expected);
    EXPECT_EQ(Text(kit::PutShortestByPrintf(actual, actual + sizeof actual, value), actual), want)
        << "shortest of " << want;
    for (const int decimals : {0, 3, 12, 17}) {
        const std::string fixed = Text(std::to_chars(expected, expected + sizeof expected, value,
                                                     std::chars_format::fixed, decimals),
                                       expected);
        EXPECT_EQ(
            Text(kit::PutFixedByPrintf(actual, actual + sizeof actual, value, decimals), actual),
            fixed)
            << decimals << " decimals of " << want;
    }
}

// Where the shortest digits are hard: powers of two (narrower gap below), whole numbers past 2^53,
// the switch between fixed and scientific, the ends of the range, and the sea's own numbers.
const std::vector<double> kHardValues = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         0.1,
                                         0.2,
                                         0.3,
                                         1.0 / 3.0,
                                         2.0 / 3.0,
                                         100.0,
                                         1e15,
                                         1e16,
                                         1e21,
                                         1e22,
                                         1e23,
                                         123456.0,
                                         1234567.0,
                                         0.0001,
                                         0.001,
                                         1e-5,
                                         5e-324,
                                         1e-320,
                                         2.2250738585072014e-308,
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::lowest(),
                                         9007199254740993.0,
                                         12345678901234567890.0,
                                         123456789012345680.0,
                                         0x1p60,
                                         0x1p-60,
                                         0x1p1000,
                                         0x1p-1000,
                                         16000.25,
                                         333.5,
                                         250.0 / 3.0,
                                         1.5,
                                         1.2,
                                         100.5,
                                         9.5,
                                         0.5,
                                         2.5,
                                         1e300,
                                         8.41e21,
                                         5.0e-7,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()};

TEST(NumberCharsTest, HardValuesWriteAsTheStandardLibraryWritesThem) {
    for (const double value : kHardValues) {
        ExpectSameText(value);
    }
    // These are all the powers of two a double can hold, from the smallest subnormal at 2^-1074 to
    // 2^1023. ldexp gives each of them exactly.
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        ExpectSameText(std::ldexp(1.0, exponent));
    }
}

TEST(NumberCharsTest, AnyBitsAndAnySeaPositionWriteAsTheStandardLibraryWritesThem) {
    // The standard fixes this generator's output for a given seed, so a failure comes back on the
    // next run.
    std::mt19937_64 random(2024);
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread over the whole range of exponents, so few of them land near the sizes
        // the game uses. The second value fills that gap: its first part goes in steps of 1/64,
        // exact in binary, up to just under 62500, and its second in thirds, which mostly are not
        // exact and need many digits.
        ExpectSameText(FromBits(random()));
        // Positions and speeds of the sea: a few thousand, some decimals.
        ExpectSameText(static_cast<double>(random() % 4000000) / 64.0 +
                       static_cast<double>(random() % 1000) / 3.0);
    }
}

TEST(NumberCharsTest, ReadingStopsAndFailsWhereTheStandardLibraryDoes) {
    // Many of these are texts on which plain strtod and from_chars disagree. strtod skips leading
    // blanks, takes a plus sign and reads "0x10" as sixteen; from_chars refuses the first two and
    // reads the third as 0, stopping at the x. Others end in the middle of an exponent, as "1e+",
    // where only the 1 counts, or lie at the edges of the range.
    const std::vector<const char*> texts = {"1",
                                            "-1",
                                            "1.",
                                            ".5",
                                            "-.5e-3",
                                            "1e",
                                            "1e+",
                                            "1e5x",
                                            "1.5E+3",
                                            "00012",
                                            "  1",
                                            "+1",
                                            "-",
                                            "",
                                            ".",
                                            "e5",
                                            "0x10",
                                            "inf",
                                            "-Infinity",
                                            "INFINITE",
                                            "nan",
                                            "NaN(123)",
                                            "nan(",
                                            "-nan",
                                            "1e-400",
                                            "1e400",
                                            "-1e400",
                                            "2.4e-324",
                                            "2.5e-324",
                                            "4.9e-324",
                                            "1e-320",
                                            "1.7976931348623158e308",
                                            "1.7976931348623159e308",
                                            "0.000",
                                            "0e999",
                                            "16000.25,333.5",
                                            "100.5,300,1000,7,1.2,",
                                            "123456789012345678901234567890"};
    for (const char* text : texts) {
        const char* end = text + std::strlen(text);
        // Both start from the same odd value so that failed reads are compared as well: whatever
        // from_chars leaves in its variable, the kit has to leave in its own.
        double expected = 42.0;
        double actual = 42.0;
        const auto want = std::from_chars(text, end, expected);
        const auto got = kit::ReadDoubleByStrtod(text, end, actual);
        EXPECT_EQ(got.ec, want.ec) << text;
        // Comparing offsets rather than pointers makes a failure readable. For "1e5x" both must be
        // 3, the place of the x.
        EXPECT_EQ(got.ptr - text, want.ptr - text) << text;
        // 0.0 and -0.0 compare equal, and a NaN compares equal to nothing, so the sign needs its
        // own check.
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << text;
        // A NaN is not equal even to itself, so for those texts it is enough that both sides are
        // NaN.
        if (!std::isnan(expected)) {
            EXPECT_EQ(actual, expected) << text;
        } else {
            EXPECT_TRUE(std::isnan(actual)) << text;
        }
    }
}

TEST(NumberCharsTest, WrittenTextReadsBackToTheSameDouble) {
    std::mt19937_64 random(7);
    // The shortest text of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        const double value = FromBits(random());
        // About one pattern in 2048 is an infinity or a NaN. A NaN would fail the comparison below
        // even when read back correctly.
        if (!std::isfinite(value)) {
            continue;
        }
        const auto written = kit::PutShortestByPrintf(text, text + sizeof text, value);
        double back = 0.0;
        // The reader gets written.ptr as its end, since the bytes after it are leftovers of
        // earlier rounds.
        kit::ReadDoubleByStrtod(text, written.ptr, back);
        // The comparison is exact on purpose: the shortest text must still single out this one
        // double.
        EXPECT_EQ(back, value) << std::string(text, written.ptr);
    }
}

TEST(NumberCharsTest, TooSmallRoomIsRefusedAsTheStandardLibraryRefusesIt) {
    char text[4];
    // 16000.25 needs eight characters and only four are there.
    EXPECT_EQ(kit::PutShortestByPrintf(text, text + sizeof text, 16000.25).ec,
              std::errc::value_too_large);
    // The plain 1.5 would fit in four characters; it is the twelve decimals that make it fourteen
    // and too long.
    EXPECT_EQ(kit::PutFixedByPrintf(text, text + sizeof text, 1.5, 12).ec,
              std::errc::value_too_large);
}

}  // namespace
