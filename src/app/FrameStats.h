// An opt-in report of how well the frame loop keeps its schedule: set ROWCRAFT_FRAME_STATS=1
// and the game prints it to stderr when it ends. Off by default; then nothing is measured.
#pragma once

class FrameStats {
public:
    FrameStats();
    bool enabled() const { return enabled_; }
    void StepStarted();
    // Before the pass waits for its slot: whether it was drawn.
    void WorkEnded(bool drawn);
    // After the wait: whether the pass ended on its slot.
    void Paced(bool onSlot);
    void Report() const;

private:
    bool enabled_ = false;
    long long stepStartUs_ = 0;
    long long firstFrameUs_ = -1;
    long long passes_ = 0;
    long long drawn_ = 0;
    long long onSlot_ = 0;
    long long stepTotalUs_ = 0;
    long long stepMaxUs_ = 0;
};
