// One pass of the frame loop, the only place its steps are listed. The game, the replay player,
// the soak, the bench and the tests all run their frames through it; what differs between them
// (where input comes from, what watches, whether a pass is drawn) comes in through a watcher.
#pragma once
#include <cstdint>
#include <vector>

#include "records/SaveText.h"

// Every hook does nothing unless overridden.
class PassWatcher {
public:
    virtual ~PassWatcher() = default;
    // Before the input is read: keys and pads are injected here.
    virtual void PassStarting() {}
    // Whether this pass is paused, given what the player asked for: a replay answers what was
    // recorded instead.
    virtual bool PauseThisPass(bool asked) { return asked; }
    // After the input is read and the pause decided, before the world steps: the recorder notes
    // the input.
    virtual void InputRead() {}
    // Other players' souls joining the world in this pass (not paused), right after the input:
    // by default what the harbour has sent; a replay gives what was recorded instead.
    virtual std::vector<records::ItemRow> SharedSoulsJoining();
    // Whether this pass draws its picture. `pacingDraws` is the schedule's answer (a pass after a
    // late one is skipped); the game follows it, replays and tests draw only what they look at.
    virtual bool DrawsPass(bool pacingDraws) const { return pacingDraws; }
    // The picture is drawn but not yet presented.
    virtual void PictureDrawn() {}
    // The pass's work is done; only the wait for its slot remains.
    virtual void WorkEnded(bool /*drawn*/) {}
    // The slot has come; `onSlot` is false when the pass ended late.
    virtual void Paced(bool /*onSlot*/) {}
    // The bench compares the game's collision pass with the plain loop over every pair.
    virtual bool CollideAllPairs() const { return false; }
};

// Input, the pause, the world's step, the picture when the watcher says so, music and sounds, the
// quit key, pacing and the window's messages. A paused pass reads input, draws the world as it
// stands with the overlay, presents and waits, but steps nothing and is not counted. Returns false
// once the loop is to end (the frame counter then stays).
bool RunPass(PassWatcher& watcher);

// Set by a pass that saw Escape; the loop ends after that pass.
extern std::int32_t g_quitRequested;
void ResetQuitRequest();  // no quit asked, as at program start
