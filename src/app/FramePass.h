// One pass of the frame loop, the only place its steps are listed. The game, the replay player,
// the soak, the bench and the tests all run their frames through it; what differs between them
// (where input comes from, what watches, whether a pass is drawn) comes in through a watcher.
#pragma once

// Every hook does nothing unless overridden.
class PassWatcher {
public:
    virtual ~PassWatcher() = default;
    // Before the input is read: keys and pads are injected here.
    virtual void PassStarting() {}
    // After the input is read, before the world steps: the recorder notes the input; a watcher
    // may choose here whether the pass is drawn (g_lateFrames > 0 skips the picture).
    virtual void InputRead() {}
    // The picture is drawn but not yet presented.
    virtual void PictureDrawn() {}
    // The pass's work is done; only the wait for its slot remains.
    virtual void WorkEnded(bool /*drawn*/) {}
    // The slot has come; `onSlot` is false when the pass ended late.
    virtual void Paced(bool /*onSlot*/) {}
    // The bench compares the game's collision pass with the plain loop over every pair.
    virtual bool CollideAllPairs() const { return false; }
};

// The world's part of a pass: rock spawner, update, collide, saves, (draw unless late), music
// and sound passes. Returns 0.
int StepFrame();

// Input, the world's step, the picture unless the pass is late, the quit key, pacing and the
// window's messages. Returns false once the loop is to end (the frame counter then stays).
bool RunPass(PassWatcher& watcher);
