#include <gtest/gtest.h>

#include <climits>

#include "app/Game.h"
#include "app/Pacing.h"
#include "kit/Clock.h"
#include "kit/TestHooks.h"

namespace {

constexpr int kStart = 5000;  // any non-zero clock reading

class PacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPacing();
        kit::SetTestClock(kStart);
    }
    void TearDown() override { ResetPacing(); }

    // One loop pass that spends `workMs` before waiting for its slot; returns the clock
    // reading when the pass is over.
    static int Pass(int workMs = 0) {
        kit::AdvanceTestClock(workMs);
        WaitNextFrame();
        return kit::GetNowMs();
    }
};

TEST(TestClockTest, SleepingAdvancesTheTestClockAndReadingsKeepTo31Bits) {
    kit::SetTestClock(100);
    kit::SleepMs(3);
    EXPECT_EQ(kit::GetNowMs(), 103);

    kit::SetTestClock(INT_MAX);
    kit::AdvanceTestClock(2);
    EXPECT_EQ(kit::GetNowMs(), 1);
}

TEST_F(PacingTest, FirstCallDoesNotWaitAndAnchorsTheCycle) {
    EXPECT_EQ(Pass(), kStart);
    EXPECT_EQ(g_lateFrames, 0);
    EXPECT_EQ(g_cycleStart, kStart);
    EXPECT_EQ(g_lastFrameTime, kStart);
    EXPECT_EQ(g_cycleFrame, 1);
}

TEST_F(PacingTest, PassesEndOnTheirSlotsAndTheNextCycleIsReanchored) {
    Pass();
    EXPECT_EQ(Pass(), kStart + 17);
    EXPECT_EQ(Pass(), kStart + 34);
    EXPECT_EQ(Pass(), kStart + 50);  // 3 x 1000 / 60 is exactly 50
    EXPECT_EQ(Pass(), kStart + 67);
    for (int n = 5; n < 59; ++n) {
        Pass();
    }
    EXPECT_EQ(Pass(), kStart + 984);
    EXPECT_EQ(g_cycleFrame, 0);
    // The 60th pass closes the cycle at 1000 ms; a 5 ms overrun moves the next anchor with it.
    EXPECT_EQ(Pass(5 + 16), kStart + 1005);
    EXPECT_EQ(g_cycleStart, kStart + 1005);
    EXPECT_EQ(Pass(), kStart + 1022);
}

TEST_F(PacingTest, OnlyPassesTwoOrMoreMillisecondsLateCountAsLate) {
    const struct {
        int overrunMs;
        int lateFrames;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {40, 1}};
    for (const auto& c : cases) {
        ResetPacing();
        kit::SetTestClock(kStart);
        Pass();
        EXPECT_EQ(Pass(17 + c.overrunMs), kStart + 17 + c.overrunMs) << "late passes never sleep";
        EXPECT_EQ(g_lateFrames, c.lateFrames) << c.overrunMs << " ms after the slot";
    }
}

TEST_F(PacingTest, SevenLatePassesInARowReadOneToSixThenZero) {
    Pass();
    const int expected[] = {1, 2, 3, 4, 5, 6, 0};
    for (int n = 1; n <= 7; ++n) {
        const int slot = kStart + (n * 1000 + 59) / 60;
        kit::SetTestClock(slot + 2);
        WaitNextFrame();
        EXPECT_EQ(g_lateFrames, expected[n - 1]) << "pass " << n;
    }
    Pass();
    EXPECT_EQ(g_lateFrames, 0);
}

TEST_F(PacingTest, AStallIsCaughtUpWithoutSleepingThenTheScheduleResumes) {
    Pass();
    EXPECT_EQ(Pass(300), kStart + 300);
    EXPECT_EQ(g_lateFrames, 1);
    // Passes 2..17 are still behind their slots; pass 18's slot is exactly 300 ms.
    for (int n = 2; n <= 18; ++n) {
        EXPECT_EQ(Pass(), kStart + 300) << "pass " << n << " slept";
        EXPECT_EQ(g_lateFrames, n == 18 ? 0 : n % 7) << "pass " << n;
    }
    EXPECT_EQ(Pass(), kStart + 317);
    EXPECT_EQ(g_lateFrames, 0);
}

// Each sleep is a wake-up of the main thread; a laptop needs few of them to idle deeply.
TEST_F(PacingTest, AWaitForASlotTakesAtMostTwoSleeps) {
    Pass();
    for (int n = 1; n <= 120; ++n) {
        const int sleepsBefore = kit::TestClockSleeps();
        Pass(n % 5);
        EXPECT_LE(kit::TestClockSleeps() - sleepsBefore, 2) << "pass " << n;
    }
}

TEST_F(PacingTest, AClockWrappingPast31BitsKeepsTheSchedule) {
    kit::SetTestClock(INT_MAX - 20);
    Pass();
    for (int n = 1; n <= 4; ++n) {
        Pass();
        EXPECT_EQ(g_lateFrames, 0) << "pass " << n;
    }
    // Four slots: 67 ms after the anchor, wrapped through 0.
    EXPECT_EQ(kit::GetNowMs(), 67 - 20 - 1);
}

}  // namespace
