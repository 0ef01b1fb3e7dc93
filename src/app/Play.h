// The game as a player plays it: the MIDI device, the save folder claimed, one run from its seed,
// the frame loop and shutdown.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/SaveText.h"

// What watches a played run pass by pass from above: the recording of a run, which the replay
// layer lends through RunGame (the app knows no recording format).
class RunRecorder {
public:
    virtual ~RunRecorder() = default;
    // Once per pass, right after the input has been read.
    virtual void RecordFrame() = 0;
    // The shared souls joining in the pass whose input was just recorded.
    virtual void RecordSharedSouls(const std::vector<records::ItemRow>& souls) = 0;
    // Once per pass, after the world has stepped.
    virtual void PassEnded() = 0;
    // At the end of the run; false when what was recorded could not be kept.
    virtual bool Finish() = 0;
};
// Makes this run's recorder once the seed and whether the seas are shared are known, before the
// saves are read (a recording copies them as found). It may answer none.
using MakeRunRecorder =
    std::function<std::unique_ptr<RunRecorder>(std::uint32_t seed, bool sharedSeas)>;

// The whole program after the kit is up: MIDI device, InitGame, the loop, shutdown. Returns the
// exit code. `fullscreen`, when given, is this run's window whatever the settings say.
int RunGame(std::optional<bool> fullscreen = std::nullopt,
            const MakeRunRecorder& makeRecorder = nullptr);
