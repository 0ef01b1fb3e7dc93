// Writes down what the player does while the game runs, when ROWCRAFT_RECORD names a file: the
// seed, the save files the game starts from, every change of the keyboard, pad and focus state,
// and the world's hash every second. The recording grows in a temporary file beside the target
// and takes the target's name only when it is complete, so a file of the same name is never
// half overwritten. The save files themselves are never a target: recording over them would
// wipe the souls before the game reads them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/Play.h"
#include "replay/ReplayFormat.h"

class ReplayRecorder : public RunRecorder {
public:
    // Reads ROWCRAFT_RECORD; records nothing when it is unset or the file cannot be written
    // (a line on stderr says why). Call before the saves are loaded: they are copied as found.
    // With `sharedSeas` (the harbour is on) the recording is of version 4: it starts with the
    // cache of shared souls and notes every shared soul as it joins.
    explicit ReplayRecorder(std::uint32_t seed, bool sharedSeas = false);
    // Finishes a recording still open.
    ~ReplayRecorder() override;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    bool recording() const { return out_.is_open(); }
    // Once per pass, right after the input has been read.
    void RecordFrame() override;
    // The shared souls joining in the pass whose input was just recorded.
    void RecordSharedSouls(const std::vector<records::ItemRow>& souls) override;
    // Once per pass, after the world has stepped: every second, the world's hash.
    void PassEnded() override;
    // Writes the end and moves the recording into place. False (and a line on stderr) when it
    // could not be written.
    bool Finish() override;

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::ofstream out_;
    std::int64_t frame_ = 0;
    std::int64_t hashed_ = 0;  // the passes played at the last hash written
    ReplayInput last_;
    bool first_ = true;
};

// True when `target` names one of the save files in the save folder (also the shared seas'
// files), by any path or link.
bool IsSaveFile(const std::filesystem::path& target);
