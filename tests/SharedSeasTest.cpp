// Shared seas in the app: where the harbour comes from, recordings that hold the shared souls
// (so that a shared run replays exactly with no network), and the settings line that says so.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "GameFolders.h"
#include "TestHarbour.h"
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/FramePass.h"
#include "app/RunSession.h"
#include "kit/Input.h"
#include "kit/TestHooks.h"
#include "records/SaveLayout.h"
#include "records/Settings.h"
#include "replay/ReplayFormat.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "seaclient/HarbourClient.h"
#include "seaclient/HarbourFiles.h"
#include "seaclient/HarbourHttp.h"
#include "seaclient/SharedSeas.h"
#include "seas/Address.h"
#include "seas/Rules.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(SharedSeasTest, TheCommandLineWinsOverTheEnvironmentWhichWinsOverTheSettings) {
    const std::string a = "http://127.0.0.1:7457";
    const std::string b = "https://harbour.example:443/";
    const std::string c = "http://[::1]:8000";
    const struct {
        std::optional<std::string> commandLine;
        const char* environment;
        std::string settings;
        std::string chosen;
    } cases[] = {
        {std::nullopt, nullptr, "", ""},
        {std::nullopt, nullptr, c, c},
        {std::nullopt, b.c_str(), c, b},
        {std::nullopt, "", c, c},
        {a, b.c_str(), c, a},
        {"off", b.c_str(), c, ""},
        {std::nullopt, "off", c, ""},
        {std::nullopt, "ftp://elsewhere", c, ""},
        {"HTTP://127.0.0.1:7457", nullptr, "", "HTTP://127.0.0.1:7457"},
        {std::nullopt, nullptr, "Https://harbour.example", "Https://harbour.example"},
    };
    for (const auto& [commandLine, environment, settings, chosen] : cases) {
        EXPECT_EQ(ChooseHarbour(commandLine, environment, settings), chosen)
            << commandLine.value_or("-") << " " << (environment ? environment : "-") << " "
            << settings;
    }
    EXPECT_EQ(ParseCommandLine({"--harbour", a}).harbour, a);
    EXPECT_EQ(ParseCommandLine({"--harbour", "off"}).harbour, "off");
    EXPECT_EQ(ParseCommandLine({"--harbour", "HTTP://host:1"}).harbour, "HTTP://host:1");
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"--harbour"},
                                                    {"--harbour", ""},
                                                    {"--harbour", "7457"},
                                                    {"--harbour", "file:///etc/passwd"}}) {
        EXPECT_EQ(ParseCommandLine(refused).action, CommandLine::Action::Refuse);
    }
    EXPECT_NE(UsageText().find("--harbour URL"), std::string::npos);
}

// A user or password in the address is never shown: not in the log, not in the overlay.
TEST(SharedSeasTest, AnAddressIsShownWithoutItsUserAndPassword) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://127.0.0.1:7457", "http://127.0.0.1:7457"},
        {"http://me:secret@host:8000/", "http://***@host:8000/"},
        {"HTTPS://me@host", "HTTPS://***@host"},
        {"http://me:p@ss@host/a@b", "http://***@host/a@b"},
        {"http://host/path@here", "http://host/path@here"},
        {"not an address@all", "not an address@all"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seas::ShownHarbourUrl(c.url), c.shown) << c.url;
    }
    seaclient::HarbourClient client(seaclient::HarbourOptions{});
    SetActiveHarbour(&client, "http://me:secret@127.0.0.1:9/");
    EXPECT_EQ(SharedSeasText(), "Shared seas:  on, http://***@127.0.0.1:9/");
    SetActiveHarbour(nullptr, "");
}

TEST(SharedSeasTest, SettingsKeepTheHarbourOnlyWhenItIsSet) {
    test::ScopedGameFolders folders;
    fs::create_directory(SaveFolder());
    Settings settings;
    EXPECT_EQ(FormatSettings(settings).find("harbour"), std::string::npos)
        << "a player who never turned it on keeps the file as it was";
    test::WriteWhole(records::SettingsPath(), "harbour=http://127.0.0.1:7457\n");
    settings = ReadSettings(records::SettingsPath());
    EXPECT_EQ(settings.harbour, "http://127.0.0.1:7457");
    EXPECT_NE(FormatSettings(settings).find("harbour=http://127.0.0.1:7457\n"), std::string::npos);
    test::WriteWhole(records::SettingsPath(), "harbour=somewhere\n");
    EXPECT_EQ(ReadSettings(records::SettingsPath()).harbour, "");
}

TEST(ReplayFormatSharedTest, SharedSoulLinesBelongToVersion4AndReadBackExactly) {
    Replay replay;
    replay.seed = 5;
    replay.saveFiles[records::kHarbourCacheFileName] = "100.5,300,1000,7,1.2,\n";
    replay.changes[0] = ReplayInput{};
    replay.shared[0] = {{0.1, 250.0 / 3.0, 1, 0, 0.0}};
    replay.shared[61] = {{16000.25, 333.5, 0, 0, 0.0}, {16001, 334, 1, 0, 0.0}};
    replay.hashes[60] = "0123456789abcdef";
    replay.frames = 90;
    const std::string text = FormatReplay(replay);
    EXPECT_EQ(text.rfind("rowcraft-replay 4\n", 0), 0u) << text;
    Replay parsed;
    std::string error;
    ASSERT_TRUE(ParseReplay(text, &parsed, &error)) << error;
    EXPECT_EQ(parsed.saveFiles, replay.saveFiles);
    ASSERT_EQ(parsed.shared.size(), 2u);
    EXPECT_EQ(parsed.shared[0][0].y, 250.0 / 3.0);
    ASSERT_EQ(parsed.shared[61].size(), 2u);
    EXPECT_EQ(parsed.shared[61][1].type, 1);
    EXPECT_EQ(FormatReplay(parsed), text);

    const std::string v3 = "rowcraft-replay 3\nseed 1\nframes\n0 1 - 0 0 0 0 -1 0\n";
    const std::string v4 = "rowcraft-replay 4\nseed 1\nframes\n0 1 - 0 0 0 0 -1 0\n";
    const struct {
        const char* what;
        std::string text;
    } broken[] = {
        {"shared soul in version 3", v3 + "shared 0 1 300 0\nend 1\n"},
        {"cache in version 3", "rowcraft-replay 3\nseed 1\nfile harbour.dat 0\n\nframes\nend 0\n"},
        {"not a number", v4 + "shared 0 x 300 0\nend 1\n"},
        {"NaN", v4 + "shared 0 nan 300 0\nend 1\n"},
        {"type 2", v4 + "shared 0 1 300 2\nend 1\n"},
        {"field missing", v4 + "shared 0 1 300\nend 1\n"},
        {"before its input line",
         "rowcraft-replay 4\nseed 1\nframes\nshared 5 1 300 0\n"
         "5 1 - 0 0 0 0 -1 0\nend 6\n"},
        {"end before it", v4 + "shared 9 1 300 0\nend 5\n"},
    };
    for (const auto& [what, brokenText] : broken) {
        Replay ignored;
        EXPECT_FALSE(ParseReplay(brokenText, &ignored, &error)) << what;
    }
}

// The game's watcher in small: the recorder notes the input and the shared souls that join.
class RecordingPlayer : public PassWatcher {
public:
    explicit RecordingPlayer(ReplayRecorder& recorder) : recorder_(recorder) {}
    void PassStarting() override {
        kit::ClearTestKeys();
        kit::SetTestKey(frame % 200 < 100 ? kit::key::Up : kit::key::Down, true);
    }
    void InputRead() override { recorder_.RecordFrame(); }
    std::vector<records::ItemRow> SharedSoulsJoining() override {
        std::vector<records::ItemRow> souls = PassWatcher::SharedSoulsJoining();
        joined += souls.size();
        recorder_.RecordSharedSouls(souls);
        return souls;
    }
    bool DrawsPass(bool) const override { return false; }
    void WorkEnded(bool) override { recorder_.PassEnded(); }

    std::int64_t frame = 0;
    std::size_t joined = 0;

private:
    ReplayRecorder& recorder_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

// A run with the harbour on, shared souls cached at the start and others joining while it runs:
// its recording plays back exactly with no harbour at all, and without its shared souls it would
// not.
TEST(SharedSeasTest, ASharedRunReplaysExactlyWithoutTheNetwork) {
    test::ScopedGameFolders dir(/*linkRes=*/true);
    fs::create_directory(dir.save());
    const std::string other(32, 'b');
    test::TestHarbour harbour;
    for (int i = 0; i < 40; ++i) {
        harbour.AddSoul(other, 300.0 + 40.0 * i, 260.0 + 8.0 * (i % 40), i % 2);
    }
    seaclient::WriteHarbourCache(
        records::HarbourCachePath(),
        std::vector<records::ItemRow>{{200.0, 330.0, 1000, 12, 1.5}, {260.0, 300.0, 1001, 0, 1.1}});
    const std::string target = (dir.path() / "shared.replay").string();
    {
        ScopedEnv record("ROWCRAFT_RECORD", target);
        RunSession run(99, RunSession::Music::NoPlayer);
        run.ShareSeas(harbour.url());
        ReplayRecorder recorder(99, /*sharedSeas=*/true);
        ASSERT_EQ(run.Load(), 0);
        RecordingPlayer player(recorder);
        // Sails on until the harbour's souls have joined and a little beyond; the wait for them
        // only stops a hang.
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        for (; player.joined < 40 || player.frame < 600; ++player.frame) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the souls never came";
            RunPass(player);
            if (player.joined < 40) {
                std::this_thread::sleep_for(1ms);
            }
        }
        ASSERT_TRUE(recorder.Finish());
        run.End();
        kit::ClearTestKeys();
    }
    Replay recorded;
    std::string error;
    ASSERT_TRUE(ParseReplay(test::ReadWhole(target), &recorded, &error)) << error;
    ASSERT_EQ(recorded.saveFiles.count(records::kHarbourCacheFileName), 1u);
    std::size_t joined = 0;
    for (const auto& [frame, souls] : recorded.shared) {
        joined += souls.size();
    }
    EXPECT_EQ(joined, 40u) << "the cached two come with the recording's cache file";
    ASSERT_FALSE(recorded.hashes.empty());

    const std::string res = (test::SourceDir() / "res").string();
    const ReplayResult played = RunReplay(recorded, res);
    EXPECT_GT(played.hashesChecked, 0);
    EXPECT_FALSE(played.diverged()) << "after frame " << played.divergedAtHash;
    EXPECT_EQ(played.worldHash, recorded.hashes.rbegin()->second);

    Replay without = recorded;
    without.shared.clear();
    EXPECT_TRUE(RunReplay(without, res).diverged());
}

// An untouched boat, with whatever joins from the harbour.
class IdleSailor : public PassWatcher {
public:
    std::vector<records::ItemRow> SharedSoulsJoining() override {
        std::vector<records::ItemRow> souls = PassWatcher::SharedSoulsJoining();
        joined += souls.size();
        return souls;
    }
    bool DrawsPass(bool) const override { return false; }
    void WorkEnded(bool) override {
        if (g_world.player != nullptr) {
            farthest = std::max(farthest, g_world.player->x);
        }
    }
    std::size_t joined = 0;
    double farthest = 0.0;
};

// The farthest an untouched boat gets in `passes`, with the harbour at `url` (none when empty).
IdleSailor SailUntouched(
    const std::string& url, int passes, const std::function<bool()>& souls = [] { return true; }) {
    test::ScopedGameFolders dir(/*linkRes=*/true);
    fs::create_directory(dir.save());
    RunSession run(5, RunSession::Music::NoPlayer);
    if (!url.empty()) {
        run.ShareSeas(url);
    }
    IdleSailor sailor;
    EXPECT_EQ(run.Load(), 0);
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    // The passes are counted once the harbour's souls are in; the wait only stops a hang.
    for (int counted = 0; counted < passes && std::chrono::steady_clock::now() < giveUp;) {
        RunPass(sailor);
        if (souls()) {
            ++counted;
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    std::map<std::int64_t, int> perStretch;
    for (CObject* object : g_world.objectList) {
        if (object->category == kCategoryItem && static_cast<CItem*>(object)->shared != 0) {
            ++perStretch[static_cast<std::int64_t>(object->x) / seas::kStretchWidth];
        }
    }
    for (const auto& [stretch, count] : perStretch) {
        EXPECT_LE(count, 8) << "stretch " << stretch;
    }
    run.End();
    return sailor;
}

// A hostile harbour hands 10,000 souls at the start line: no more of them join than a real
// harbour would keep there, and the untouched boat is carried no farther than such a harbour's
// souls could carry it.
TEST(SharedSeasTest, AFloodOfSoulsAtTheStartLineCarriesTheBoatNoFarther) {
    constexpr int kPasses = 480;
    const IdleSailor alone = SailUntouched("", kPasses);
    test::TestHarbour hostile;
    for (int i = 0; i < 10000; ++i) {
        hostile.AddSoul(std::string(32, 'c'), 100.0 + i * 0.03, 260.0 + i % 300, 0);
    }
    const IdleSailor flooded =
        SailUntouched(hostile.url(), kPasses, [&] { return hostile.fetches() >= 2; });
    EXPECT_GT(flooded.joined, 0u);
    EXPECT_LE(flooded.joined, 2 * seas::kStretchCap) << "two stretches of souls at most";
    // Sixteen souls can speed a boat up, but not by the stretches a flood would.
    EXPECT_LT(flooded.farthest, alone.farthest + 4096.0)
        << "alone " << alone.farthest << ", flooded " << flooded.farthest;
}

}  // namespace
