// Deterministic replays. With ROWCRAFT_RECORD naming a file, the game writes down its random
// seed, the save files it started from and every change of the keyboard, pad and focus state,
// frame by frame. A replay plays such a file back headless, as fast as it can, and hashes the
// world and the save files it would write: the same file must always give the same hashes.
//
// The file is text: "rowcraft-replay 1", "seed N", each starting save file as
// "file NAME BYTES" followed by its bytes and a line end, "frames", then a line per frame whose
// input differs from the frame before ("FRAME ACTIVE KEYS PAD BITS STICKX STICKY HAT", KEYS being
// the scan codes held, in hexadecimal, joined by '+' or "-" for none), and "end FRAMES".
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit/Input.h"

struct ReplayInput {
    bool active = true;
    std::vector<int> keys;  // scan codes held
    bool padConnected = false;
    kit::PadState pad;

    bool operator==(const ReplayInput& other) const;
};

struct Replay {
    std::uint32_t seed = 0;
    std::map<std::string, std::string> saveFiles;  // name in ./save -> contents
    std::map<std::int64_t, ReplayInput> changes;   // frame -> input from that frame on
    std::int64_t frames = 0;
};

// Writes what the player does while the game runs.
class ReplayRecorder {
public:
    // Opens ROWCRAFT_RECORD's file when the variable is set; otherwise records nothing.
    explicit ReplayRecorder(std::uint32_t seed);
    bool recording() const { return out_.is_open(); }
    // Once per frame, right after the input has been read.
    void RecordFrame();
    void Finish();

private:
    std::ofstream out_;
    std::int64_t frame_ = 0;
    ReplayInput last_;
    bool first_ = true;
};

bool ParseReplay(const std::string& text, Replay* replay, std::string* error);
std::string FormatReplay(const Replay& replay);

struct ReplayResult {
    std::string worldHash;
    std::string statsHash;
    std::string itemsHash;
    std::int64_t frames = 0;
};

// Plays a replay in a fresh temporary working folder whose ./res points at `resFolder`. The kit
// must be up, headless, with the test clock.
// With `shotFrame` set, that frame is drawn and its picture written to `shotPath` as a PNG.
ReplayResult RunReplay(const Replay& replay, const std::string& resFolder,
                       std::int64_t shotFrame = -1, const std::string& shotPath = "");
// A hash of every object of the world, in list order.
std::string HashWorld();
