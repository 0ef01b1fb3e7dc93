#include <gtest/gtest.h>

#include <climits>

#include "base/NumberText.h"

namespace {

TEST(NumberTextTest, PadsWithZerosToTheRequestedDigits) {
    const struct {
        int value;
        int digits;
        const char* text;
    } cases[] = {
        {5, 3, "005"},
        {-5, 3, "-005"},    // the sign takes one more place
        {1234, 2, "1234"},  // padding never cuts digits
        {42, 0, "42"},
        {42, -3, "42"},
        {-42, 0, "-42"},
        {0, 1, "0"},
        {5, 7, "0000005"},
        {-5, 6, "-000005"},
        {-5, 7, "-5"},  // width 8 is past the padded formats
        {5, 8, "5"},
        {5, 100, "5"},
        {5, INT_MAX, "5"},
        {5, INT_MIN, "5"},
        {INT_MIN, 7, "-2147483648"},
        {INT_MAX, 3, "2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberToText(c.value, c.digits), c.text) << c.value << ", " << c.digits;
    }
}

}  // namespace
