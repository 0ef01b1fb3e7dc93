// Plays a recorded game back headless, as fast as it can, and prints hashes of the world and of
// the save files it would write.
// Usage: rowcraft-replay FILE [RES_FOLDER [SHOT_FRAME SHOT.png]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Replay.h"
#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s FILE [RES_FOLDER [SHOT_FRAME SHOT.png]]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    Replay replay;
    std::string error;
    if (!ParseReplay(text.str(), &replay, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    kit::CaptureBoxes(true);
    kit::UseTestClock(true);
    kit::Config config;
    config.headless = true;
    if (!kit::Init(config)) {
        std::fprintf(stderr, "the headless kit did not start\n");
        return 1;
    }
    const ReplayResult result =
        RunReplay(replay, argc >= 3 ? argv[2] : "res", argc == 5 ? std::atoll(argv[3]) : -1,
                  argc == 5 ? argv[4] : "");
    std::printf("frames %lld\nworld %s\nstats.dat %s\nitems.dat %s\n",
                static_cast<long long>(result.frames), result.worldHash.c_str(),
                result.statsHash.c_str(), result.itemsHash.c_str());
    kit::Shutdown();
    return 0;
}
