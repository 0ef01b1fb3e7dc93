// Distances as the HUD shows them: the largest fitting unit, decimals truncated, never rounded.
#include <gtest/gtest.h>

#include "screen/Hud.h"

namespace {

TEST(DistanceTextTest, PicksTheUnitAndTruncatesTheFraction) {
    const struct {
        double d;
        const char* text;
    } cases[] = {
        {0.0, "0.000 m"},
        {1.0, "0.062 m"},
        {80.0, "5.000 m"},
        {159.9984, "9.999 m"},  // 9.9999 m is not carried up to 10
        {160.0, "10.00 m"},
        {2000.0, "125.0 m"},
        {15999.84, "999.9 m"},
        {16000.0, "1.000 km"},
        {20000.0, "1.250 km"},
        {160000.0, "10.00 km"},
        {1600000.0, "100.0 km"},
        {15999984.0, "999.9 km"},
        {16000000.0, "1.000 Mm"},
        {160000000.0, "10.00 Mm"},
        {1600000000.0, "100.0 Mm"},
        {16000000000.0, "1.000 Gm"},
        {16000000000000.0, "1000.000 Gm"},  // nothing above Gm: the whole part grows
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DistanceText(c.d), c.text) << "d = " << c.d;
    }
}

}  // namespace
