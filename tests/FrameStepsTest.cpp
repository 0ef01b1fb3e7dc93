// The fixed step of a loop driven by the display's frames: 60 passes a second at any refresh,
// a short catch-up after a hidden tab, and no backlog kept beyond it.
#include "kit/FrameSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct SecondPlayed {
    int passes = 0;
    int mostInOneFrame = 0;
    int framesWithout = 0;
};

// Plays frames that come `gapsMs` apart (cycling through the list) for one second of time.
SecondPlayed PlayOneSecond(const std::vector<double>& gapsMs) {
    SecondPlayed run;
    double backlog = 0.0;
    double time = 0.0;
    for (std::size_t frame = 0; time + gapsMs[frame % gapsMs.size()] <= 1000.0 + 1e-6; ++frame) {
        const double gap = gapsMs[frame % gapsMs.size()];
        time += gap;
        const kit::FrameSteps steps = kit::StepsForFrame(backlog, gap);
        backlog = steps.backlogMs;
        run.passes += steps.passes;
        run.mostInOneFrame = std::max(run.mostInOneFrame, steps.passes);
        run.framesWithout += steps.passes == 0 ? 1 : 0;
    }
    return run;
}

TEST(FrameStepsTest, SixtyPassesASecondAtAnyRefresh) {
    struct Case {
        const char* display;
        std::vector<double> gapsMs;
        int mostInOneFrame;
        int framesWithout;  // -1: any
    };
    const Case cases[] = {
        {"60 Hz", {1000.0 / 60}, 1, 0},    {"60 Hz with jitter", {16.1, 17.2, 16.4, 17.0}, 1, 0},
        {"75 Hz", {1000.0 / 75}, 1, -1},   {"120 Hz", {1000.0 / 120}, 1, 60},
        {"144 Hz", {1000.0 / 144}, 1, -1}, {"240 Hz", {1000.0 / 240}, 1, -1},
        {"30 Hz", {1000.0 / 30}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const SecondPlayed run = PlayOneSecond(c.gapsMs);
        EXPECT_GE(run.passes, 59);
        EXPECT_LE(run.passes, 61);
        EXPECT_EQ(run.mostInOneFrame, c.mostInOneFrame);
        if (c.framesWithout >= 0) {
            EXPECT_EQ(run.framesWithout, c.framesWithout);
        }
    }
}

TEST(FrameStepsTest, AfterAHiddenTabCatchesUpAFewPassesAndDropsTheRest) {
    struct Case {
        const char* what;
        double backlogMs;
        double elapsedMs;
        int passes;
        bool backlogDropped;
    };
    const Case cases[] = {
        {"hidden for ten seconds", 0.0, 10000.0, kit::kMaxCatchUpPasses, true},
        {"one slow frame of three slots", 0.0, 3 * 1000.0 / 60, 3, false},
        {"just over the catch-up", 5.0, kit::kMaxCatchUpPasses * 1000.0 / 60, 4, false},
        {"a clock that went back", 0.0, -50.0, 0, false},
        {"the first frame, no time yet", 0.0, 0.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::FrameSteps steps = kit::StepsForFrame(c.backlogMs, c.elapsedMs);
        EXPECT_EQ(steps.passes, c.passes);
        if (c.backlogDropped) {
            EXPECT_EQ(steps.backlogMs, 0.0);
        }
        // Whatever is left is owed to later frames, and never more than a catch-up's worth.
        EXPECT_LT(steps.backlogMs, kit::kPassMs);
        EXPECT_GT(steps.backlogMs, -kit::kPassMs);
    }
    // Back from the hidden tab, the next frame of a 60 Hz display makes one pass again.
    const kit::FrameSteps back = kit::StepsForFrame(0.0, 10000.0);
    EXPECT_EQ(kit::StepsForFrame(back.backlogMs, 1000.0 / 60).passes, 1);
}

}  // namespace
