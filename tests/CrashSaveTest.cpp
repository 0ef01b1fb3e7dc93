// The real executable with a large soul file, killed outright at many moments, among them while
// it writes the souls at exit: items.dat must always be whole, either the old file or the new
// one, never cut short and never a mix of the two; and no temporary file outlives the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "GameFolders.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kSouls = 50000;

// Souls far ahead of any boat, each with its own age so that a mix of two files shows.
std::string ManySouls() {
    std::string text;
    char line[128];
    for (int n = 0; n < kSouls; ++n) {
        std::snprintf(line, sizeof line, "%d.500000000000,%d.000000000000,%d,%d,1.250000000000,\n",
                      1000000 + n * 10, 300 + n % 200, n % 2, n);
        text += line;
    }
    return text;
}

struct Soul {
    std::string place;  // every field but the age
    long long age = 0;
};

std::vector<Soul> ReadSouls(const std::string& text) {
    std::vector<Soul> souls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = test::SplitFields(line, ',');
        if (fields.size() != 5) {
            souls.push_back({"malformed: " + line, -1});
            continue;
        }
        souls.push_back({fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[4],
                         std::stoll(fields[3])});
    }
    return souls;
}

// The old file as it was, or a new one: the same souls in the same order, all of them aged by
// the same number of frames, since one snapshot of one world was written.
void ExpectOldOrNew(const std::string& old, const std::string& now) {
    if (now == old) {
        return;
    }
    ASSERT_FALSE(now.empty()) << "items.dat is empty";
    ASSERT_EQ(now.back(), '\n') << "items.dat is cut short";
    const std::vector<Soul> before = ReadSouls(old);
    const std::vector<Soul> after = ReadSouls(now);
    ASSERT_EQ(after.size(), before.size()) << "souls lost or added";
    const long long aged = after[0].age - before[0].age;
    EXPECT_GE(aged, 0);
    for (std::size_t n = 0; n < before.size(); ++n) {
        ASSERT_EQ(after[n].place, before[n].place) << "line " << n + 1;
        ASSERT_EQ(after[n].age - before[n].age, aged) << "line " << n + 1 << " is from another run";
    }
}

struct KillMoment {
    const char* name;
    bool termFirst;                  // SIGTERM first, so the exit write starts
    std::chrono::milliseconds wait;  // before SIGTERM (or SIGKILL without it)
    std::chrono::microseconds thenKillAfter;
};

void PrintTo(const KillMoment& moment, std::ostream* out) {
    *out << moment.name;
}

class CrashSaveTest : public ::testing::TestWithParam<KillMoment> {
protected:
    test::ScopedGameFolders dir{/*linkRes=*/true};
};

TEST_P(CrashSaveTest, ItemsFileIsTheOldOneOrTheNewOneLineForLine) {
    const KillMoment& moment = GetParam();
    static const std::string old = ManySouls();
    fs::create_directory(dir.path() / "save");
    std::ofstream(dir.path() / "save/items.dat", std::ios::binary) << old;

    test::GameProcess game(test::GameExecutable(), dir.path(), test::HeadlessEnv());
    std::this_thread::sleep_for(moment.wait);
    if (moment.termFirst) {
        ASSERT_TRUE(game.Running()) << game.ReadStderr();
        game.Signal(SIGTERM);
        std::this_thread::sleep_for(moment.thenKillAfter);
    }
    game.Signal(SIGKILL);
    game.Wait(30s);

    ExpectOldOrNew(old, test::ReadFile(dir.path() / "save/items.dat"));

    // The next start may run at once (the killed copy's lock went with it) and clears away any
    // temporary file the killed write left. Where the kill came before or after the write, one
    // is put there as a write cut short would leave it.
    if (test::TemporaryFiles(dir.path() / "save").empty()) {
        test::WriteWhole(
            dir.path() / "save" / ("items.dat.tmp-" + std::to_string(game.pid()) + "-0"),
            old.substr(0, old.size() / 2));
    }
    test::GameProcess next(test::GameExecutable(), dir.path(), test::HeadlessEnv());
    for (int n = 0; n < 1000 && next.Running() && !test::HasOpen(next.pid(), "/save/lock"); ++n) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(next.Running()) << next.ReadStderr();
    EXPECT_TRUE(test::HasOpen(next.pid(), "/save/lock")) << "the save folder is held";
    const test::TerminatedRun run = test::Terminate(next, 30s);
    EXPECT_TRUE(run.result.exited && run.result.exitCode == 0) << run.result.stderrText;
    EXPECT_EQ(test::TemporaryFiles(dir.path() / "save"), std::vector<std::string>{});
}

// Spread over start-up (the file being read), play, and the exit write of ~3 MB.
const KillMoment kMoments[] = {
    {"DuringStartUp", false, 5ms, 0us},        {"EarlyStartUp", false, 60ms, 0us},
    {"LateStartUp", false, 300ms, 0us},        {"WhilePlaying", false, 1200ms, 0us},
    {"AtTheExitSignal", true, 1200ms, 0us},    {"ExitPlus200us", true, 1200ms, 200us},
    {"ExitPlus1ms", true, 1200ms, 1000us},     {"ExitPlus3ms", true, 1200ms, 3000us},
    {"ExitPlus7ms", true, 1200ms, 7000us},     {"ExitPlus15ms", true, 1200ms, 15000us},
    {"ExitPlus30ms", true, 1200ms, 30000us},   {"ExitPlus60ms", true, 1200ms, 60000us},
    {"ExitPlus120ms", true, 1200ms, 120000us}, {"ExitPlus250ms", true, 1200ms, 250000us},
    {"ExitPlus500ms", true, 1200ms, 500000us},
};

INSTANTIATE_TEST_SUITE_P(Moments, CrashSaveTest, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
