// Plays a recorded game back headless, as fast as it can, and prints hashes of the world and of
// the save files it would write; a recording that carries world hashes is checked against them.
// Usage: rowcraft-replay FILE [RES_FOLDER [SHOT_FRAME SHOT.png]]
// Exit codes: 0 played to its end as recorded; 1 the headless kit did not start; 2 bad usage or
// not a readable replay; 3 the game went another way than the recording (the second is named);
// 4 the picture could not be written (an earlier SHOT.png is left as it was), or SHOT.png is
// something other than a regular file or a new name (a device, FIFO, folder or socket, or a link
// to one), which is refused before playing; 5 stopped by a quit signal (SIGINT, SIGTERM, SIGHUP)
// before the end.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"

namespace {

enum ExitCode {
    kPlayedThrough = 0,
    kNoKit = 1,
    kBadUsage = 2,
    kDiverged = 3,
    kShotNotWritten = 4,
    kInterrupted = 5,
};

struct Arguments {
    const char* file = nullptr;
    const char* resFolder = "res";
    std::int64_t shotFrame = -1;
    const char* shotPath = "";
};

bool ReadReplay(const char* path, Replay* replay) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!ParseReplay(text.str(), replay, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

// SHOT_FRAME: one of the frames the replay plays.
bool ParseShotFrame(std::string_view word, const Replay& replay, std::int64_t* frame) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, *frame);
    if (error == std::errc() && stop == end && *frame >= 0 && *frame < replay.frames) {
        return true;
    }
    std::fprintf(stderr, "SHOT_FRAME must be a frame of the replay, 0..%lld\n",
                 static_cast<long long>(replay.frames - 1));
    return false;
}

int Report(const ReplayResult& result, const Replay& replay, const Arguments& arguments) {
    if (result.interrupted) {
        std::fprintf(stderr, "interrupted by a quit signal at frame %lld of %lld\n",
                     static_cast<long long>(result.frames), static_cast<long long>(replay.frames));
        return kInterrupted;
    }
    std::printf("frames %lld\nworld %s\nstats.dat %s\nitems.dat %s\n",
                static_cast<long long>(result.frames), result.worldHash.c_str(),
                result.statsHash.c_str(), result.itemsHash.c_str());
    int code = kPlayedThrough;
    if (result.diverged()) {
        const long long second = result.DivergedSecond();
        std::printf(
            "diverged in second %lld (frames %lld..%lld): the world hash after frame %lld "
            "differs from the recording\n",
            second, second * kReplayHashInterval, (second + 1) * kReplayHashInterval - 1,
            static_cast<long long>(result.divergedAtHash));
        code = kDiverged;
    } else if (result.hashesChecked > 0) {
        std::printf("world hashes %d match\n", result.hashesChecked);
    }
    if (arguments.shotFrame >= 0 && !result.shotWritten) {
        std::fprintf(stderr, "the picture of frame %lld could not be written to %s\n",
                     static_cast<long long>(arguments.shotFrame), arguments.shotPath);
        code = code == kPlayedThrough ? kShotNotWritten : code;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s FILE [RES_FOLDER [SHOT_FRAME SHOT.png]]\n", argv[0]);
        return kBadUsage;
    }
    Arguments arguments;
    arguments.file = argv[1];
    Replay replay;
    if (!ReadReplay(arguments.file, &replay)) {
        return kBadUsage;
    }
    if (argc >= 3) {
        arguments.resFolder = argv[2];
    }
    if (argc == 5) {
        arguments.shotPath = argv[4];
        if (!ParseShotFrame(argv[3], replay, &arguments.shotFrame)) {
            return kBadUsage;
        }
        // The picture is renamed into place; never over anything but a regular file.
        const std::string problem = ShotPathProblem(arguments.shotPath);
        if (!problem.empty()) {
            std::fprintf(stderr,
                         "%s is %s: the picture is only written over a regular file or as a new "
                         "name\n",
                         arguments.shotPath, problem.c_str());
            return kShotNotWritten;
        }
    }
    kit::CaptureBoxes(true);
    kit::UseTestClock(true);
    kit::Config config;
    config.headless = true;
    if (!kit::Init(config)) {
        std::fprintf(stderr, "the headless kit did not start\n");
        return kNoKit;
    }
    // From here on SIGINT, SIGTERM and SIGHUP reach the frame loop as a quit.
    std::fprintf(stderr, "playing %s: %lld frames\n", arguments.file,
                 static_cast<long long>(replay.frames));
    const ReplayResult result =
        RunReplay(replay, arguments.resFolder, arguments.shotFrame, arguments.shotPath);
    const int code = Report(result, replay, arguments);
    kit::Shutdown();
    return code;
}
