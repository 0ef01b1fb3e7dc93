// The fixed step of a loop driven by the display's frames: the game makes 60 passes a second
// whatever the display's refresh, so a frame may carry no pass, one, or a few to catch up.
#pragma once

namespace kit {

constexpr double kPassMs = 1000.0 / 60.0;
// After the tab was hidden (the browser sends no frames then) the game catches up this many
// passes at most and drops the rest of the backlog rather than racing through it.
constexpr int kMaxCatchUpPasses = 4;

struct FrameSteps {
    int passes = 0;
    double backlogMs = 0.0;  // time owed to the passes of later frames
};

// How many passes the frame that comes `elapsedMs` after the last one makes, given the backlog
// left by the frames before. A frame a hair early still takes its pass (the backlog then goes
// a little below zero), so that a 60 Hz display's jitter never gives 0 then 2.
FrameSteps StepsForFrame(double backlogMs, double elapsedMs);

}  // namespace kit
