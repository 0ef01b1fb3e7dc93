// The real game with the harbour on, as processes: a harbour that is down, silent, talking
// garbage or answering 100 MB holds up no frame and no quit, and leaves the outbox whole until a
// working harbour confirms it; two players' boats meet through a harbour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameFolders.h"
#include "HarbourSaid.h"
#include "ProcessSupport.h"
#include "SaveLines.h"
#include "TestHarbour.h"
#include "TestSupport.h"
#include "seaclient/HarbourClient.h"
#include "seaclient/HarbourFiles.h"
#include "world/Item.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The exit write's grace after SIGTERM, as for every other quit (longer under AddressSanitizer).
constexpr auto kQuitGrace = std::chrono::milliseconds(2000 * test::kSanitizerFactor);
// Only stops a hang: the game's state is what is checked.
constexpr auto kHangStop = 90s;

const std::string kOutbox =
    "16000.250000000000,333.500000000000,1,0,3.000031250000,\n"
    "20000.000000000000,300.000000000000,0,0,3.500000000000,\n";

std::map<std::string, std::string> HarbourEnv(const std::string& url) {
    auto env = test::HeadlessEnv();
    env["ROWCRAFT_LOG"] = "1";
    env["ROWCRAFT_HARBOUR"] = url;
    return env;
}

// The highest pass a status line of the log has reached, and the outbox it told of then.
struct Status {
    long pass = -1;
    long outbox = -1;
    long shared = -1;
};
Status LastStatus(const std::string& log) {
    Status status;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        Status said;
        int length = 0;
        const int read =
            std::sscanf(line.c_str(),
                        "harbour: pass %ld, %ld souls in the outbox, %ld shared souls in the sea%n",
                        &said.pass, &said.outbox, &said.shared, &length);
        if (read == 3 && static_cast<std::size_t>(length) == line.size()) {
            status = said;
        }
    }
    return status;
}

// Watches until `done` holds for the game's log, or the game ends, or the hang stop.
bool WatchLog(test::GameProcess& game, const std::function<bool(const std::string&)>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangStop;
    while (game.Running() && std::chrono::steady_clock::now() < giveUp) {
        if (done(game.ReadStderr())) {
            return true;
        }
        game.Watch(50ms);
    }
    return done(game.ReadStderr());
}

class HarbourEndToEndTest : public ::testing::TestWithParam<test::TestHarbour::Mood> {};

TEST(HarbourEndToEnd, OffByDefaultMakesNoFileAndAsksNoHarbour) {
    test::ScopedGameFolders dir(/*linkRes=*/true);
    fs::create_directory(dir.save());
    test::TestHarbour harbour;
    auto env = test::HeadlessEnv();
    env["ROWCRAFT_LOG"] = "1";
    test::GameProcess game(test::GameExecutable(), dir.path(), env);
    // Long enough for the first boat to be lost and its soul saved.
    ASSERT_TRUE(WatchLog(game, [&](const std::string&) {
        return fs::exists(dir.save() / "items.dat");
    })) << game.ReadStderr();
    const test::TerminatedRun run = test::Terminate(game, kQuitGrace);
    ASSERT_TRUE(run.result.exited) << run.result.stderrText;
    for (const char* name : {"harbour-id", "outbox.dat", "harbour.dat"}) {
        EXPECT_FALSE(fs::exists(dir.save() / name)) << name;
    }
    EXPECT_EQ(harbour.posts() + harbour.fetches(), 0);
    EXPECT_EQ(run.result.stderrText.find("harbour:"), std::string::npos);
}

// The harbour misbehaves; frames go on (the passes in the log climb past where they stood when
// the harbour was first asked), the quit keeps its grace, and the outbox keeps every soul. Then
// a working harbour comes up and the outbox drains into it.
TEST_P(HarbourEndToEndTest, AMisbehavingHarbourHoldsUpNothingAndTheOutboxWaits) {
    test::ScopedGameFolders dir(/*linkRes=*/true);
    fs::create_directory(dir.save());
    test::WriteWhole(dir.save() / "outbox.dat", kOutbox);
    std::optional<test::TestHarbour> bad;
    std::string url;
    if (GetParam() == test::TestHarbour::Mood::Good) {
        // Down: nothing listens where a harbour was a moment ago.
        url = test::TestHarbour().url();
    } else {
        bad.emplace(GetParam());
        url = bad->url();
    }
    {
        test::GameProcess game(test::GameExecutable(), dir.path(), HarbourEnv(url));
        long asked = -1;
        ASSERT_TRUE(WatchLog(game, [&](const std::string& log) {
            const Status status = LastStatus(log);
            const bool harbourAsked =
                bad ? bad->requests() > 0 : log.find(" failed (") != std::string::npos;
            if (asked < 0 && harbourAsked) {
                asked = status.pass;
            }
            return asked >= 0 && status.pass >= asked + 240;
        })) << game.ReadStderr();
        const Status status = LastStatus(game.ReadStderr());
        // The two from before, and any boat lost meanwhile.
        EXPECT_GE(status.outbox, 2) << game.ReadStderr();
        const test::TerminatedRun run = test::Terminate(game, kQuitGrace);
        ASSERT_TRUE(run.result.exited)
            << "not ended " << kQuitGrace.count() << " ms after SIGTERM\n"
            << run.result.stderrText;
        EXPECT_EQ(run.result.exitCode, 0);
    }
    const std::string outboxPath = (dir.save() / "outbox.dat").string();
    const std::vector<records::ItemRow> waiting = seaclient::ReadOutbox(outboxPath);
    ASSERT_GE(waiting.size(), 2u) << "the outbox lost a soul";
    EXPECT_EQ(waiting[0].x, 16000.25);
    EXPECT_EQ(waiting[1].x, 20000.0);

    // The harbour is back. What counts is the outbox file, rewritten once the harbour's answer is
    // in: the status line is a sample taken every 120 passes, and a boat lost since then may have
    // put a soul of its own in the outbox. The souls from before leave the file only when the
    // harbour has them, and once gone they are never posted again.
    bad.reset();
    test::TestHarbour harbour;
    const auto same = [](const records::ItemRow& a, const records::ItemRow& b) {
        return a.x == b.x && a.y == b.y && a.type == b.type;
    };
    const auto waitingLeft = [&] {
        std::size_t left = 0;
        for (const records::ItemRow& soul : seaclient::ReadOutbox(outboxPath)) {
            left += std::count_if(waiting.begin(), waiting.end(),
                                  [&](const records::ItemRow& w) { return same(soul, w); });
        }
        return left;
    };
    const auto harbourHasAll = [&] {
        const std::vector<test::TestHarbour::Soul> held = harbour.souls();
        return std::all_of(waiting.begin(), waiting.end(), [&](const records::ItemRow& w) {
            return std::any_of(held.begin(), held.end(),
                               [&](const test::TestHarbour::Soul& h) { return same(h.row, w); });
        });
    };
    test::GameProcess game(test::GameExecutable(), dir.path(), HarbourEnv(harbour.url()));
    ASSERT_TRUE(WatchLog(game, [&](const std::string&) { return waitingLeft() == 0; }))
        << game.ReadStderr();
    EXPECT_TRUE(harbourHasAll()) << game.ReadStderr();
    const test::TerminatedRun run = test::Terminate(game, kQuitGrace);
    ASSERT_TRUE(run.result.exited) << run.result.stderrText;
    EXPECT_EQ(waitingLeft(), 0u) << "a soul the harbour has would be posted again";
}

std::string MoodText(test::TestHarbour::Mood mood) {
    switch (mood) {
        case test::TestHarbour::Mood::Good:
            return "Down";
        case test::TestHarbour::Mood::Silent:
            return "AcceptsButNeverAnswers";
        case test::TestHarbour::Mood::Garbage:
            return "AnswersGarbage";
        case test::TestHarbour::Mood::Huge:
            return "Answers100MB";
        case test::TestHarbour::Mood::Refuses:
            return "Refuses";
        case test::TestHarbour::Mood::Busy:
            return "Busy";
        case test::TestHarbour::Mood::Stranger:
            return "AStrangerAnswering400";
    }
    return "Other";
}

std::string MoodName(const ::testing::TestParamInfo<test::TestHarbour::Mood>& info) {
    return MoodText(info.param);
}

}  // namespace

namespace test {
// The ctest names show the mood, not its bytes.
void PrintTo(TestHarbour::Mood mood, std::ostream* out) {
    *out << MoodText(mood);
}
}  // namespace test

namespace {

INSTANTIATE_TEST_SUITE_P(Moods, HarbourEndToEndTest,
                         ::testing::Values(test::TestHarbour::Mood::Good,
                                           test::TestHarbour::Mood::Silent,
                                           test::TestHarbour::Mood::Garbage,
                                           test::TestHarbour::Mood::Huge,
                                           test::TestHarbour::Mood::Stranger),
                         MoodName);

// The real harbour when it is built here; otherwise the tests' own.
std::string RealHarbourExecutable() {
    if (const char* path = std::getenv("ROWCRAFT_HARBOUR_EXE"); path != nullptr && *path != '\0') {
        return path;
    }
#ifdef ROWCRAFT_HARBOUR_EXE_BUILT
    return ROWCRAFT_HARBOUR_EXE_BUILT;
#else
    return "";
#endif
}

// Player A loses boats; player B, in a fresh folder, sails among A's souls.
void TwoPlayersShareTheirSeas(const std::string& url, const std::function<std::size_t()>& held) {
    test::ScopedGameFolders a(/*linkRes=*/true);
    fs::create_directory(a.save());
    {
        test::GameProcess game(test::GameExecutable(), a.path(), HarbourEnv(url));
        // Two boats lost and both souls confirmed by the harbour.
        ASSERT_TRUE(WatchLog(game, [&](const std::string& log) {
            const Status status = LastStatus(log);
            return held() >= 2 && status.pass > 0 && status.outbox == 0;
        })) << game.ReadStderr();
        ASSERT_TRUE(test::Terminate(game, kQuitGrace).result.exited);
    }
    const std::size_t lost = test::SaveFileLines((a.save() / "items.dat").string()).size();
    ASSERT_GE(lost, 2u);

    test::ScopedGameFolders b(/*linkRes=*/true);
    test::GameProcess game(test::GameExecutable(), b.path(), HarbourEnv(url));
    ASSERT_TRUE(WatchLog(game, [&](const std::string& log) { return LastStatus(log).shared >= 2; }))
        << game.ReadStderr();
    const test::TerminatedRun run = test::Terminate(game, kQuitGrace);
    ASSERT_TRUE(run.result.exited) << run.result.stderrText;
    const std::vector<records::ItemRow> cached =
        seaclient::ReadHarbourCache((b.save() / "harbour.dat").string());
    EXPECT_GE(cached.size(), 2u);
    for (const records::ItemRow& soul : cached) {
        EXPECT_GE(soul.type, seaclient::kSharedTypeOffset) << "kept as an old soul";
    }
    // A's souls, and none of them in B's own souls file.
    const std::string aItems = test::ReadWhole(a.save() / "items.dat");
    const std::string bItems =
        fs::exists(b.save() / "items.dat") ? test::ReadWhole(b.save() / "items.dat") : "";
    for (const records::ItemRow& soul : cached) {
        char x[64];
        std::snprintf(x, sizeof x, "%.12f,", soul.x);
        EXPECT_NE(aItems.find(x), std::string::npos) << x;
        EXPECT_EQ(bItems.find(std::string(x) +
                              [&] {
                                  char y[64];
                                  std::snprintf(y, sizeof y, "%.12f,", soul.y);
                                  return std::string(y);
                              }()),
                  std::string::npos)
            << x;
    }
}

TEST(HarbourEndToEnd, TwoPlayersMeetThroughTheTestsHarbour) {
    test::TestHarbour harbour;
    TwoPlayersShareTheirSeas(harbour.url(), [&] { return harbour.souls().size(); });
}

// The real harbour on a free loopback port, its database in a folder of its own; stopped with the
// object.
class RealHarbour {
public:
    explicit RealHarbour(const std::string& executable, std::vector<std::string> options = {})
        : process_(executable, folder_.path(), {}, false, {}, [&] {
              std::vector<std::string> words = {"--listen", "127.0.0.1:0", "--database",
                                                "sqlite:harbour.db"};
              words.insert(words.end(), options.begin(), options.end());
              return words;
          }()) {
        const auto giveUp = std::chrono::steady_clock::now() + kHangStop;
        while (port_ == 0 && process_.Running() && std::chrono::steady_clock::now() < giveUp) {
            port_ = test::ListeningPort(process_.ReadStderr());
            if (port_ == 0) {
                process_.Watch(50ms);
            }
        }
    }
    ~RealHarbour() {
        process_.Signal(SIGTERM);
        process_.Wait(kHangStop);
    }
    int port() const { return port_; }
    std::string said() { return process_.ReadStderr(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The souls it holds, as its health says; 0 when it does not answer.
    std::size_t held() {
        httplib::Client health("127.0.0.1", port_);
        const httplib::Result answer = health.Get("/v1/health");
        if (!answer || answer->status != 200) {
            return 0;
        }
        const auto json = nlohmann::json::parse(answer->body, nullptr, false);
        const bool counted =
            json.is_object() && json.contains("souls") && json["souls"].is_number_unsigned();
        return counted ? json["souls"].get<std::size_t>() : 0;
    }

private:
    test::ScopedGameFolders folder_;
    test::GameProcess process_;
    int port_ = 0;
};

TEST(HarbourEndToEnd, TwoPlayersMeetThroughTheRealHarbour) {
    const std::string executable = RealHarbourExecutable();
    if (executable.empty()) {
        GTEST_SKIP() << "Skipped: the real harbour is not built here (ROWCRAFT_HARBOUR_EXE unset)";
    }
    RealHarbour harbour(executable);
    ASSERT_NE(harbour.port(), 0) << "the harbour never said where it listens\n" << harbour.said();
    TwoPlayersShareTheirSeas(harbour.url(), [&] { return harbour.held(); });
}

// A long outbox drains whole within the harbour's limit for a player: no post is refused. The
// limits are raised for both sides alike, so that the run is short.
TEST(HarbourEndToEnd, ALongOutboxDrainsWithinTheRealHarboursLimit) {
    const std::string executable = RealHarbourExecutable();
    if (executable.empty()) {
        GTEST_SKIP() << "Skipped: the real harbour is not built here (ROWCRAFT_HARBOUR_EXE unset)";
    }
    constexpr std::size_t kPerMinute = 6000;
    constexpr std::size_t kSouls = 1000;
    RealHarbour harbour(executable, {"--player-souls-per-minute", std::to_string(kPerMinute),
                                     "--address-souls-per-minute", "1000000"});
    ASSERT_NE(harbour.port(), 0) << harbour.said();
    test::ScopedGameFolders folders;
    fs::create_directory(folders.save());
    // Spread as a harbour keeps them, so that it holds every one.
    std::vector<records::ItemRow> outbox;
    for (std::size_t i = 0; i < kSouls; ++i) {
        const double x = 1000.0 + static_cast<double>(i) * 32.0;
        outbox.push_back({x, 300.0, static_cast<int>(i % 2), 0, SoulValueAtBirth(x)});
    }
    const std::string outboxPath = (folders.save() / "outbox.dat").string();
    ASSERT_TRUE(seaclient::WriteOutbox(outboxPath, outbox));

    seaclient::HarbourOptions options;
    options.url = harbour.url();
    options.idPath = (folders.save() / "harbour-id").string();
    options.outboxPath = outboxPath;
    options.cachePath = (folders.save() / "harbour.dat").string();
    options.soulsPerMinute = kPerMinute;
    seaclient::HarbourClient client(std::move(options));
    client.Start();
    std::vector<std::string> notes;
    const auto giveUp = std::chrono::steady_clock::now() + kHangStop;
    // The outbox is read on the client's thread: it counts as drained once the harbour has all.
    while ((harbour.held() != kSouls || client.OutboxSize() != 0) &&
           std::chrono::steady_clock::now() < giveUp) {
        for (std::string& note : client.TakeNews().notes) {
            notes.push_back(std::move(note));
        }
        std::this_thread::sleep_for(100ms);
    }
    client.Stop();
    for (std::string& note : client.TakeNews().notes) {
        notes.push_back(std::move(note));
    }
    EXPECT_EQ(client.OutboxSize(), 0u);
    EXPECT_TRUE(seaclient::ReadOutbox(outboxPath).empty());
    EXPECT_EQ(harbour.held(), kSouls);
    for (const std::string& note : notes) {
        EXPECT_EQ(note.find("asked to wait"), std::string::npos) << note;
        EXPECT_EQ(note.find("sending "), std::string::npos) << note;
    }
}

}  // namespace
