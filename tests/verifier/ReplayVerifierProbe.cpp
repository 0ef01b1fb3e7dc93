// Plays every recording of a folder headless through the recordings' library alone and checks
// the lines each gives against NAME.expected beside it. It links no entry point of the game and
// opens no window: the shape of a program that verifies voyages.
// Usage: replay_verifier_probe RES_FOLDER RECORDINGS_FOLDER; exit 0 when every recording gives
// its lines, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/TestHooks.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"

namespace fs = std::filesystem;

namespace {

std::string WholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines the replay player prints for a recording played to its end.
std::string Lines(const ReplayResult& result) {
    return "frames " + std::to_string(result.frames) + "\nworld " + result.worldHash +
           "\nstats.dat " + result.statsHash + "\nitems.dat " + result.itemsHash + "\n";
}

bool Verify(const fs::path& recording, const std::string& resFolder) {
    Replay replay;
    std::string error;
    if (!ParseReplay(WholeFile(recording), &replay, &error)) {
        std::fprintf(stderr, "%s: %s\n", recording.c_str(), error.c_str());
        return false;
    }
    const ReplayResult result = RunReplay(replay, resFolder);
    const std::string expected = WholeFile(fs::path(recording).replace_extension(".expected"));
    const bool same = !result.diverged() && Lines(result) == expected;
    std::printf("%s: %s\n", recording.filename().c_str(),
                same ? "the recorded lines" : ("differs:\n" + Lines(result)).c_str());
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RES_FOLDER RECORDINGS_FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> recordings;
    for (const auto& entry : fs::directory_iterator(argv[2])) {
        if (entry.path().extension() == ".replay") {
            recordings.push_back(entry.path());
        }
    }
    std::sort(recordings.begin(), recordings.end());
    kit::CaptureBoxes(true);
    kit::UseTestClock(true);
    kit::Config config;
    config.headless = true;
    if (recordings.empty() || !kit::Init(config)) {
        std::fprintf(stderr, "no recordings, or the headless kit did not start\n");
        return 1;
    }
    bool allSame = true;
    for (const fs::path& recording : recordings) {
        allSame = Verify(recording, argv[1]) && allSame;
    }
    kit::Shutdown();
    return allSame ? 0 : 1;
}
