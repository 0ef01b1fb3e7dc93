#include "kit/FrameSteps.h"

namespace kit {
namespace {

// How early a frame may come and still take its pass.
constexpr double kEarlyMs = 1.5;

}  // namespace

FrameSteps StepsForFrame(double backlogMs, double elapsedMs) {
    FrameSteps steps;
    steps.backlogMs = backlogMs + (elapsedMs > 0.0 ? elapsedMs : 0.0);
    while (steps.backlogMs >= kPassMs - kEarlyMs) {
        if (steps.passes == kMaxCatchUpPasses) {
            steps.backlogMs = 0.0;  // too far behind: the rest is dropped
            break;
        }
        ++steps.passes;
        steps.backlogMs -= kPassMs;
    }
    return steps;
}

}  // namespace kit
