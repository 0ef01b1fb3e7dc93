/*
 * Writes a replay while the game runs, when the environment names a file for it. The constructor
 * writes the header and starting saves to a temporary file, and Finish adds the end line and
 * renames that file over the target. In each pass RecordFrame comes first, then RecordSharedSouls,
 * then PassEnded: they share the count frame_, and the parser refuses lines in another order.
 */
#include "replay/ReplayRecorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/Shell.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "records/SaveLayout.h"
#include "replay/WorldHash.h"

namespace fs = std::filesystem;

namespace {

void Complain(const fs::path& target, const std::string& why) {
    std::fprintf(stderr, "rowcraft: not recording to %s: %s\n", target.c_str(), why.c_str());
}

// The same file whether named through links, "..", or another hard link; for a file not made
// yet, the same place once both paths are resolved.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // equivalent needs files that exist; it compares the files themselves, which is how it sees
    // through hard links.
    if (fs::exists(a, error) && fs::exists(b, error)) {
        return fs::equivalent(a, b, error);
    }
    // weakly_canonical resolves the part of the path that exists and tidies the rest, so it works
    // for a file not made yet.
    const fs::path whereA = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path whereB = fs::weakly_canonical(fs::absolute(b, error), error);
    // A failed lookup gives an empty path, and two failures must not pass for the same file.
    return !whereA.empty() && whereA == whereB;
}

std::map<std::string, std::string> StartingSaves(bool sharedSeas) {
    std::map<std::string, std::string> saves;
    std::vector<const char*> names(records::kSaveFileNames.begin(), records::kSaveFileNames.end());
    if (sharedSeas) {
        names.push_back(records::kHarbourCacheFileName);
    }
    for (const char* name : names) {
        std::ifstream in(SavePath(name), std::ios::binary);
        // A save that cannot be opened is left out, not recorded as empty, so playback starts
        // without that file too.
        if (in.is_open()) {
            std::ostringstream contents;
            contents << in.rdbuf();
            saves[name] = contents.str();
        }
    }
    return saves;
}

ReplayInput CurrentInput() {
    ReplayInput input;
    input.active = kit::IsWindowActive();
    unsigned char keys[256] = {};
    if (kit::GetKeyboardState(keys)) {
        // Counting upwards gives the ascending order that ParseKeys insists on.
        for (int code = 0; code < 256; ++code) {
            if (keys[code] != 0) {
                input.keys.push_back(code);
            }
        }
    }
    // A pad that is there but cannot be read counts as missing.
    input.padConnected = kit::GetPadCount() > 0 && kit::GetPadState(&input.pad);
    if (!input.padConnected) {
        // The parser refuses a missing pad that is not at rest, so whatever the read left behind
        // is dropped.
        input.pad = kit::PadState();
    }
    input.paused = g_pause.paused;
    return input;
}

// A fresh file beside `target`, on the same file system so that renaming it is atomic.
fs::path MakeTemporaryBeside(const fs::path& target) {
    std::string pattern = target.string() + ".recording-XXXXXX";
    // mkstemp writes the name it chose into `pattern`, which is why that is returned. The
    // descriptor is closed because the constructor opens the file again by name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return {};
    }
    fchmod(fd, 0644);  // a recording to share, not the private file mkstemp makes
    close(fd);
    return pattern;
}

}  // namespace

// Finish renames the recording over its target, which would replace a save. The harbour's files
// are covered as well, even those that are never recorded.
bool IsSaveFile(const fs::path& target) {
    for (const char* name : records::kSaveFileNames) {
        if (SameFile(target, SavePath(name))) {
            return true;
        }
    }
    for (const char* name :
         {records::kHarbourIdFileName, records::kOutboxFileName, records::kHarbourCacheFileName}) {
        if (SameFile(target, SavePath(name))) {
            return true;
        }
    }
    return false;
}

ReplayRecorder::ReplayRecorder(std::uint32_t seed, bool sharedSeas) {
    const char* path = std::getenv("ROWCRAFT_RECORD");
    if (path == nullptr || *path == '\0') {
        return;
    }
    target_ = path;
    if (IsSaveFile(target_)) {
        Complain(target_, "it is one of the game's save files");
        return;
    }
    // The target itself stays untouched until Finish, so an earlier recording there survives a
    // crash.
    temporary_ = MakeTemporaryBeside(target_);
    if (temporary_.empty()) {
        Complain(target_, "cannot create a file beside it");
        return;
    }
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        Complain(target_, "cannot write " + temporary_.string());
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        return;
    }
    // The saves are read at this moment, so the recorder has to be made before the game writes to
    // them.
    out_ << FormatReplayHeader(seed, StartingSaves(sharedSeas),
                               sharedSeas ? kSharedReplayVersion : kReplayVersion);
}

ReplayRecorder::~ReplayRecorder() {
    Finish();
}

void ReplayRecorder::RecordFrame() {
    if (!recording()) {
        return;
    }
    const ReplayInput input = CurrentInput();
    // The first pass always gets a line, even if its input equals the initial last_.
    if (first_ || !(input == last_)) {
        out_ << FormatInputLine(frame_, input);
        last_ = input;
        first_ = false;
    }
    // From here until the next call, frame_ is the number of passes begun and the current pass is
    // frame_ - 1.
    ++frame_;
}

void ReplayRecorder::RecordSharedSouls(const std::vector<records::ItemRow>& souls) {
    if (!recording()) {
        return;
    }
    for (const records::ItemRow& soul : souls) {
        // In the first pass frame_ is already 1, so its souls are written for frame 0. Called
        // before RecordFrame, this would write -1, which the parser refuses.
        out_ << FormatSharedSoulLine(frame_ - 1, soul);
    }
}

void ReplayRecorder::PassEnded() {
    // 0 is a multiple of the interval too, hence the check for it. hashed_ prevents a second hash
    // for the same count, which the parser would refuse as out of order.
    if (recording() && frame_ > 0 && frame_ % kReplayHashInterval == 0 && frame_ > hashed_) {
        // Flushed each second: a game that crashes leaves all but its last second replayable.
        out_ << FormatHashLine(frame_, HashWorld()) << std::flush;
        hashed_ = frame_;
    }
}

bool ReplayRecorder::Finish() {
    if (!recording()) {
        return true;
    }
    out_ << FormatEndLine(frame_);
    // Closing writes out what is still buffered, so fail() below also covers the last lines, as
    // well as any earlier write that failed.
    out_.close();
    std::error_code error;
    if (out_.fail()) {
        Complain(target_, "writing " + temporary_.string() + " failed");
    } else {
        fs::rename(temporary_, target_, error);
        if (!error) {
            return true;
        }
        Complain(target_, error.message());
    }
    // Reached only on failure: the recording is dropped.
    fs::remove(temporary_, error);
    return false;
}
