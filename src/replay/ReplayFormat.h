// Deterministic replays. With ROWCRAFT_RECORD naming a file, the game writes down its random
// seed, the save files it started from, every change of the keyboard, pad and focus state, frame
// by frame, and the world's hash every second. A replay plays such a file back headless, as fast
// as it can, and hashes the world and the save files it would write: the same file must always
// give the same hashes, and the recorded world hashes name the second where it stops doing so.
//   ReplayFormat.h   the file (below)
//   ReplayRecorder.h writing it while the game runs
//   ReplayPlayer.h   playing it back
//   WorldHash.h      what the runs are compared by
//
// The replay file, as text:
//   rowcraft-replay VERSION        1 to 4; recordings are written as 3, or as 4 when the harbour
//                                  was on
//   seed N                         the random seed, 0..4294967295
//   file NAME BYTES                a starting save file (stats.dat or items.dat; from version 4
//                                  also harbour.dat, the shared souls there at the start), its
//                                  bytes and a line end follow
//   frames
//   FRAME ACTIVE KEYS PAD BITS STICKX STICKY HAT PAUSED
//                                  the input from FRAME on, written when it differs from the
//                                  frame before: KEYS are the scan codes held, in hexadecimal,
//                                  ascending, joined by '+' ("-" for none); BITS in hexadecimal;
//                                  PAUSED (version 3, 0 when left out) 1 while the game stood
//                                  paused, so that a replay pauses where the recording did
//                                  whatever its own settings say
//   shared FRAME X Y TYPE          version 4: a shared soul that joined the sea in pass FRAME,
//                                  after its input was read (X and Y read back exactly)
//   hash FRAMES WORLD              version 2 on: the world's hash after FRAMES passes, every 60
//   end FRAMES                     the number of passes played; missing when the game crashed
// Lines come in the order they happened: a hash after FRAMES passes sits before the input line
// of frame FRAMES.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/Input.h"
#include "records/SaveText.h"

constexpr int kReplayVersion = 3;
// A recording of a run with the harbour on: shared souls and their cache.
constexpr int kSharedReplayVersion = 4;
// A world hash every second of play, so that a broken replay names where it went astray.
constexpr std::int64_t kReplayHashInterval = 60;
// A week of play without a pause; anything longer is not a recording but a broken file.
constexpr std::int64_t kMaxReplayFrames = std::int64_t{60} * 60 * 60 * 24 * 7;

struct ReplayInput {
    bool active = true;
    std::vector<int> keys;  // scan codes held, ascending
    bool padConnected = false;
    kit::PadState pad;
    bool paused = false;  // the world stood still in these passes

    bool operator==(const ReplayInput& other) const;
};

struct Replay {
    std::uint32_t seed = 0;
    std::map<std::string, std::string> saveFiles;  // name in ./save -> contents
    std::map<std::int64_t, ReplayInput> changes;   // frame -> input from that frame on
    std::map<std::int64_t, std::string> hashes;    // passes played -> world hash
    // pass -> the shared souls that joined in it (x, y, type 0 or 1)
    std::map<std::int64_t, std::vector<records::ItemRow>> shared;
    std::int64_t frames = 0;
};

// False with a message naming the line when `text` is not a replay a recording could hold.
bool ParseReplay(const std::string& text, Replay* replay, std::string* error);
// The whole file: version 4 when it holds shared souls or their cache, else 3.
std::string FormatReplay(const Replay& replay);

// The pieces of the file, each with its line end, for the recorder writing as the game runs.
std::string FormatReplayHeader(std::uint32_t seed,
                               const std::map<std::string, std::string>& saveFiles,
                               int version = kReplayVersion);
std::string FormatSharedSoulLine(std::int64_t frame, const records::ItemRow& soul);
std::string FormatInputLine(std::int64_t frame, const ReplayInput& input);
std::string FormatHashLine(std::int64_t frames, const std::string& worldHash);
std::string FormatEndLine(std::int64_t frames);
