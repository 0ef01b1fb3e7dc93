// Plays a recording back headless, as fast as it can: the same recording must always end the
// same way, and one carrying world hashes must match them second by second.
#pragma once
#include <cstdint>
#include <string>

#include "replay/ReplayFormat.h"

struct ReplayResult {
    std::string worldHash;
    std::string statsHash;
    std::string itemsHash;
    std::int64_t frames = 0;
    // The recorded world hashes compared, and the passes played at the first that differed
    // (-1 when none did).
    int hashesChecked = 0;
    std::int64_t divergedAtHash = -1;
    // The kit was asked to quit (a signal) before the recording's end.
    bool interrupted = false;
    // A picture was asked for and is in place.
    bool shotWritten = false;

    bool diverged() const { return divergedAtHash >= 0; }
    // The second of play (counted from 0) in which the replay first went another way than the
    // recording did.
    std::int64_t DivergedSecond() const;
};

// Plays a replay with `resFolder` as the res folder and a fresh temporary save folder holding the
// recording's starting saves; the folders are put back afterwards. The kit must be up, headless,
// with the test clock.
// With `shotFrame` set, that frame is drawn and its picture written to `shotPath` as a PNG: the
// picture goes to a file beside it first, so a failed write leaves an earlier `shotPath` alone.
ReplayResult RunReplay(const Replay& replay, const std::string& resFolder,
                       std::int64_t shotFrame = -1, const std::string& shotPath = "");

// Empty when a picture may be renamed over `path`: it names a regular file (or a link to one) or
// nothing yet. Otherwise what is in the way ("a device", "a link to a FIFO", ...): renaming over
// a device, FIFO, folder or socket would put a PNG where something else belongs.
std::string ShotPathProblem(const std::string& path);
