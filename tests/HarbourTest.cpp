// The game's side of the shared seas below the app: the harbour's answers read strictly, the
// outbox that lets a soul go only once the harbour has it, the folder's id, and the cache of
// other players' souls that plays as old souls and never reaches the items file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameFolders.h"
#include "SaveLines.h"
#include "TestHarbour.h"
#include "TestSupport.h"
#include "records/AtomicFile.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "seaclient/HarbourAnswer.h"
#include "seaclient/HarbourClient.h"
#include "seaclient/HarbourFiles.h"
#include "seaclient/HarbourHttp.h"
#include "seas/Answer.h"
#include "seas/Rules.h"
#include "seas/Wire.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Exact(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

records::ItemRow Soul(double x, double y, int type) {
    return {x, y, type, 0, SoulValueAtBirth(x)};
}

// Waits for `done`, but only to stop a hang: the outcome is the state checked afterwards.
bool Eventually(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A port on loopback that nothing listens on: one a harbour had a moment ago.
int FreePort() {
    test::TestHarbour gone;
    return gone.port();
}

TEST(HarbourAnswerTest, ReadsOnlyWellFormedAnswersOfTheAskedStretch) {
    const std::string a = R"({"x":16000,"y":300,"type":0,"value":3})";  // value at birth
    const std::string b =
        R"({"x":24000.5,"y":410.25,"type":1,"value":)" + Exact(SoulValueAtBirth(24000.5)) + "}";
    const std::string far = R"({"x":90000,"y":300,"type":0,"value":12.25})";
    const struct {
        const char* what;
        std::string text;
        bool read;
        std::size_t souls;
        std::size_t skipped;
    } cases[] = {
        {"two souls", R"({"souls":[)" + a + "," + b + "]}", true, 2, 0},
        {"none", R"({"souls":[]})", true, 0, 0},
        {"spaces, line ends, other keys",
         " {\n\"more\":{\"deep\":[1,true,null,\"s\\\"\\u00e9\"]},\"souls\" : [ " + a + " ] }\n",
         true, 1, 0},
        {"a soul outside the stretch is left out", R"({"souls":[)" + a + "," + far + "]}", true, 1,
         1},
        {"a soul off the sea is left out", R"({"souls":[{"x":16000,"y":-5,"type":0,"value":3}]})",
         true, 0, 1},
        {"a type that is none is left out", R"({"souls":[{"x":16000,"y":300,"type":2,"value":3}]})",
         true, 0, 1},
        {"a half type is left out", R"({"souls":[{"x":16000,"y":300,"type":0.5,"value":3}]})", true,
         0, 1},
        {"a value no boat leaves is left out",
         R"({"souls":[{"x":16000,"y":300,"type":0,"value":300}]})", true, 0, 1},
        {"not JSON", "<html>oops</html>", false, 0, 0},
        {"empty", "", false, 0, 0},
        {"cut short", R"({"souls":[)" + a, false, 0, 0},
        {"text after it", R"({"souls":[]} {})", false, 0, 0},
        {"no souls", R"({"accepted":1})", false, 0, 0},
        {"souls not a list", R"({"souls":{"x":1}})", false, 0, 0},
        {"x a string", R"({"souls":[{"x":"16000","y":300,"type":0,"value":3}]})", false, 0, 0},
        {"type missing", R"({"souls":[{"x":16000,"y":300,"value":3}]})", false, 0, 0},
        {"x twice", R"({"souls":[{"x":16000,"x":1,"y":300,"type":0,"value":3}]})", false, 0, 0},
        {"NaN", R"({"souls":[{"x":NaN,"y":300,"type":0,"value":3}]})", false, 0, 0},
        {"infinity", R"({"souls":[{"x":16000,"y":Infinity,"type":0,"value":3}]})", false, 0, 0},
        {"a number past double", R"({"souls":[{"x":1e999,"y":300,"type":0,"value":3}]})", false, 0,
         0},
        {"hexadecimal", R"({"souls":[{"x":0x10,"y":300,"type":0,"value":3}]})", false, 0, 0},
        {"leading zero", R"({"souls":[{"x":016000,"y":300,"type":0,"value":3}]})", false, 0, 0},
        {"nested past any answer",
         "{\"more\":" + std::string(200, '[') + std::string(200, ']') + ",\"souls\":[]}", false, 0,
         0},
        {"more souls than asked for", R"({"souls":[)" + a + "," + a + "," + a + "]}", false, 0, 0},
        {"too large", R"({"souls":[],"pad":")" + std::string(seas::kMaxAnswerBytes, ' ') + "\"}",
         false, 0, 0},
        // Where JSON readers differ: text that is well-formed UTF-8 and nothing around it.
        {"UTF-8 in a string", "{\"more\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\",\"souls\":[]}",
         true, 0, 0},
        {"an escaped pair of surrogates", R"({"more":"\ud83d\ude00","souls":[]})", true, 0, 0},
        {"a string that is not UTF-8", "{\"more\":\"\xff\",\"souls\":[]}", false, 0, 0},
        {"an overlong UTF-8 form", "{\"more\":\"\xc0\xaf\",\"souls\":[]}", false, 0, 0},
        {"a surrogate written as UTF-8", "{\"more\":\"\xed\xa0\x80\",\"souls\":[]}", false, 0, 0},
        {"a lone escaped surrogate", R"({"more":"\ud800","souls":[]})", false, 0, 0},
        {"a byte-order mark before it", "\xef\xbb\xbf{\"souls\":[]}", false, 0, 0},
        {"a NUL byte after it", std::string(R"({"souls":[]})") + '\0' + "{}", false, 0, 0},
        {"a number too small for a double",
         R"({"souls":[{"x":1e-400,"y":300,"type":0,"value":1}]})", false, 0, 0},
        {"an integer past 64 bits reads as a double",
         R"({"souls":[{"x":100000000000000000000000,"y":300,"type":0,"value":3}]})", true, 0, 1},
        {"an escaped key is the key it spells", R"({"\u0073ouls":[)" + a + "]}", true, 1, 0},
        {"souls twice, once escaped", R"({"souls":[],"\u0073ouls":[]})", false, 0, 0},
        {"x twice, once escaped",
         R"({"souls":[{"x":16000,"\u0078":1,"y":300,"type":0,"value":3}]})", false, 0, 0},
        // Only the answer's own "souls" and a soul's own fields count.
        {"souls deeper down are walked over",
         R"({"more":{"souls":[)" + a + R"(]},"souls":[],"list":[{"souls":1}]})", true, 0, 0},
        {"a soul's other members may hold its field names",
         R"({"souls":[{"x":16000,"more":{"x":"no","type":[]},"y":300,"type":0,"value":3}]})", true,
         1, 0},
        {"a soul that is not an object", R"({"souls":[1]})", false, 0, 0},
        {"a type that is null", R"({"souls":[{"x":16000,"y":300,"type":null,"value":3}]})", false,
         0, 0},
        {"a list, not an object", "[]", false, 0, 0},
        {"a value inside 32 containers",
         "{\"more\":" + std::string(31, '[') + "1" + std::string(31, ']') + ",\"souls\":[]}", true,
         0, 0},
        {"an empty list inside 32 containers",
         "{\"more\":" + std::string(32, '[') + std::string(32, ']') + ",\"souls\":[]}", true, 0, 0},
        {"a value inside 33 containers",
         "{\"more\":" + std::string(32, '[') + "1" + std::string(32, ']') + ",\"souls\":[]}", false,
         0, 0},
    };
    for (const auto& [what, text, read, souls, skipped] : cases) {
        std::string error;
        const auto answer = seaclient::ReadSoulsAnswer(text, 16000.0, 32000.0, 2, &error);
        ASSERT_EQ(answer.has_value(), read) << what << ": " << error;
        if (answer) {
            EXPECT_EQ(answer->souls.size(), souls) << what;
            EXPECT_EQ(answer->skipped, skipped) << what;
        } else {
            EXPECT_FALSE(error.empty()) << what;
        }
    }
}

// Why an answer was refused goes into the client's notes and the log. The harbour's own bytes must
// never reach them (a hostile one could write to a player's terminal); where the text stopped
// being JSON, the byte says where.
TEST(HarbourAnswerTest, ARefusalSaysWhyWithoutRepeatingTheAnswer) {
    const struct {
        const char* what;
        std::string text;
        const char* at;  // where the reading stopped, when the text is not JSON
    } cases[] = {
        {"cut short in a string", R"({"souls":[],"more":"EVIL)", "at byte 24"},
        {"a control character in a string", "{\"more\":\"EVIL\x1b]0;\x07\",\"souls\":[]}",
         "at byte 13"},
        {"text after it", R"({"EVIL":1,"souls":[]}EVIL)", "at byte 21"},
        {"a bad literal", R"({"EVIL":1,"souls":[EVIL]})", "at byte 19"},
        {"x twice", R"({"souls":[{"x":1,"x":2,"EVIL":1}]})", nullptr},
        {"x a string", R"({"souls":[{"x":"EVIL","y":300,"type":0,"value":3}]})", nullptr},
    };
    for (const auto& [what, text, at] : cases) {
        std::string error;
        ASSERT_FALSE(seaclient::ReadSoulsAnswer(text, 0.0, 1e6, 2, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_EQ(error.find("EVIL"), std::string::npos) << what << ": " << error;
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << what << ": " << error;
        if (at != nullptr) {
            EXPECT_NE(error.find(at), std::string::npos) << what << ": " << error;
        }
    }
}

TEST(HarbourAnswerTest, PostedSoulsReadBackExactly) {
    // Awkward fractions, and the sea's outermost edges (where a boat turned back left them).
    const std::vector<records::ItemRow> souls = {
        Soul(0.1, 250.0 + 1.0 / 3.0, 0), Soul(123456.789, 599.999, 1),
        Soul(1e12, seas::kMinSoulY, 1), Soul(7.5, seas::kMaxSoulY, 0)};
    const std::string post = seaclient::FormatSoulsPost("0123456789abcdef0123456789abcdef", souls);
    const auto read = seaclient::ReadSoulsAnswer(post, 0.0, 1e12, 100);
    ASSERT_TRUE(read.has_value()) << post;
    ASSERT_EQ(read->souls.size(), souls.size());
    for (std::size_t i = 0; i < souls.size(); ++i) {
        EXPECT_EQ(read->souls[i].x, souls[i].x);
        EXPECT_EQ(read->souls[i].y, souls[i].y);
        EXPECT_EQ(read->souls[i].type, souls[i].type);
        EXPECT_EQ(read->souls[i].value, souls[i].value);
    }
}

TEST(HarbourAnswerTest, AcceptedIsACountAndNothingElse) {
    const struct {
        const char* text;
        std::optional<long long> accepted;
    } cases[] = {
        {R"({"accepted":3})", 3},
        {R"( {"accepted" : 0, "note":"x"} )", 0},
        {R"({"accepted":-1})", std::nullopt},
        {R"({"accepted":1.5})", std::nullopt},
        {R"({"accepted":"3"})", std::nullopt},
        {R"({"souls":[]})", std::nullopt},
        {"accepted", std::nullopt},
        {"", std::nullopt},
        // An escaped key is the key it spells; a count hidden deeper down is none.
        {R"({"\u0061ccepted":2})", 2},
        {R"({"accepted":1,"\u0061ccepted":2})", std::nullopt},
        {R"({"more":{"accepted":3}})", std::nullopt},
        {"\xef\xbb\xbf{\"accepted\":1}", std::nullopt},
        {R"({"accepted":1e-400})", std::nullopt},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(seas::ReadAcceptedAnswer(text), accepted) << text;
    }
}

TEST(HarbourAnswerTest, ARefusalIsTheHarboursOwnErrorAndNothingElse) {
    const struct {
        const char* text;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"error":"malformed"})", "malformed"},
        {R"( {"error" : "too many souls"} )", "too many souls"},
        {R"({"error":3})", std::nullopt},
        {R"({"error":"x","accepted":1})", std::nullopt},
        {"<html><body>400 Bad Request</body></html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(seas::ReadErrorAnswer(text), error) << text;
    }
}

class HarbourFilesTest : public ::testing::Test {
protected:
    HarbourFilesTest() {
        fs::create_directory(SaveFolder());
        ResetSaves();
    }
    ~HarbourFilesTest() override {
        FinishSaves();
        ClearWorld();
        ResetSaves();
    }

    seaclient::HarbourOptions Options(const std::string& url) const {
        seaclient::HarbourOptions options;
        options.url = url;
        options.idPath = records::HarbourIdPath();
        options.outboxPath = records::OutboxPath();
        options.cachePath = records::HarbourCachePath();
        options.firstRetry = 20ms;
        options.lastRetry = 200ms;
        options.limits.connectTimeoutMs = 2000;
        options.limits.totalTimeoutMs = 5000;
        return options;
    }

    test::ScopedGameFolders folders_;
};

TEST_F(HarbourFilesTest, IdIsMadeOnceAndABrokenOneMadeAnew) {
    const std::string path = records::HarbourIdPath();
    const std::string first = seaclient::LoadOrMakeHarbourId(path);
    EXPECT_TRUE(seas::IsPlayerId(first)) << first;
    EXPECT_EQ(test::ReadWhole(path), first + "\n");
    EXPECT_EQ(seaclient::LoadOrMakeHarbourId(path), first) << "kept across runs";
    for (const char* broken : {"", "0123", "0123456789ABCDEF0123456789ABCDEF\n",
                               "0123456789abcdef0123456789abcdef\nmore\n", "\xff\xfe"}) {
        test::WriteWhole(path, broken);
        const std::string made = seaclient::LoadOrMakeHarbourId(path);
        EXPECT_TRUE(seas::IsPlayerId(made)) << broken;
        EXPECT_NE(made, first) << broken;
        EXPECT_EQ(test::ReadWhole(path), made + "\n") << broken;
    }
}

TEST_F(HarbourFilesTest, OutboxIsReplacedWholeOrNotAtAll) {
    const std::string path = records::OutboxPath();
    const std::vector<records::ItemRow> two = {Soul(100, 300, 0), Soul(4000.5, 420.25, 1)};
    ASSERT_TRUE(seaclient::WriteOutbox(path, two));
    const std::string before = test::ReadWhole(path);
    {
        records::FileOps ops = records::SystemFileOps();
        ops.rename = [](const char*, const char*) {
            errno = EIO;
            return -1;
        };
        records::ScopedFileOps failing(ops);
        EXPECT_FALSE(seaclient::WriteOutbox(path, std::vector<records::ItemRow>{}));
    }
    EXPECT_EQ(test::ReadWhole(path), before);
    const std::vector<records::ItemRow> read = seaclient::ReadOutbox(path);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].x, 4000.5);
    EXPECT_EQ(read[1].type, 1);
    // A hand-edited line no boat could leave waits for nothing.
    test::WriteWhole(path, before + "5,300,7,0,1,\n-1,300,0,0,1,\nrubbish\n");
    EXPECT_EQ(seaclient::ReadOutbox(path).size(), 2u);
}

TEST_F(HarbourFilesTest, OutboxLetsASoulGoOnlyOnceTheHarbourHasIt) {
    const records::ItemRow lost = Soul(16000.25, 333.5, 1);
    {
        // Nothing listens: the soul waits in the outbox, also after the client stops.
        seaclient::HarbourClient client(Options("http://127.0.0.1:" + std::to_string(FreePort())));
        client.Start();
        client.Post(lost);
        ASSERT_TRUE(
            Eventually([] { return seaclient::ReadOutbox(records::OutboxPath()).size() == 1; }));
        client.Stop();
    }
    ASSERT_EQ(seaclient::ReadOutbox(records::OutboxPath()).size(), 1u);
    {
        // A harbour that answers garbage confirms nothing.
        test::TestHarbour garbage(test::TestHarbour::Mood::Garbage);
        seaclient::HarbourClient client(Options(garbage.url()));
        client.Start();
        ASSERT_TRUE(Eventually([&] { return client.TakeNews().notes.size() >= 2; }));
        client.Stop();
    }
    ASSERT_EQ(seaclient::ReadOutbox(records::OutboxPath()).size(), 1u);
    // The next run, with the harbour up: the outbox drains and the harbour has the soul.
    test::TestHarbour harbour;
    seaclient::HarbourClient client(Options(harbour.url()));
    client.Start();
    ASSERT_TRUE(
        Eventually([&] { return harbour.souls().size() == 1 && client.OutboxSize() == 0; }));
    client.Stop();
    EXPECT_TRUE(seaclient::ReadOutbox(records::OutboxPath()).empty());
    const auto souls = harbour.souls();
    EXPECT_EQ(souls[0].row.x, lost.x);
    EXPECT_EQ(souls[0].row.y, lost.y);
    EXPECT_EQ(souls[0].row.type, 1);
    EXPECT_EQ(souls[0].player, test::ReadWhole(records::HarbourIdPath()).substr(0, 32));
}

// Before the client has read the outbox it cannot tell how many souls wait there: it says none,
// not an empty outbox (the log's status line would read as if the harbour had them all).
TEST_F(HarbourFilesTest, TheOutboxIsNotCountedBeforeItIsRead) {
    ASSERT_TRUE(seaclient::WriteOutbox(records::OutboxPath(),
                                       std::vector{Soul(100, 300, 0), Soul(4000.5, 420.25, 1)}));
    seaclient::HarbourClient client(Options("http://127.0.0.1:" + std::to_string(FreePort())));
    EXPECT_EQ(client.OutboxSize(), std::nullopt);
    client.Start();
    ASSERT_TRUE(Eventually([&] { return client.OutboxSize().has_value(); }));
    EXPECT_EQ(client.OutboxSize(), 2u);
    client.Stop();
}

// A quit in the moment the harbour answers. A post that went out whole has its answer read: the
// harbour kept its souls, and without its word they would stay in the outbox and be sent again
// by the next run. A fetch is given up at once (nothing is lost), and so is a post whose answer
// does not come within the grace.
TEST(HarbourExchangeTest, AQuitStillReadsTheAnswerToAPostThatWentOut) {
    using Mood = test::TestHarbour::Mood;
    const std::string player(32, 'a');
    const std::string post =
        seaclient::FormatSoulsPost(player, std::vector{Soul(100, 300, 0), Soul(200, 310, 1)});
    const struct {
        const char* what;
        Mood mood;
        bool isPost;
        long graceMs;  // generous where the answer comes: only a hang's stop
        bool stopped;
        int status;
    } cases[] = {
        {"a post the harbour kept", Mood::Good, true, 60000, false, 200},
        {"a fetch", Mood::Good, false, 60000, true, 0},
        {"a post the harbour never answers", Mood::Silent, true, 100, true, 0},
    };
    for (const auto& [what, mood, isPost, graceMs, stopped, status] : cases) {
        test::TestHarbour harbour(mood);
        std::atomic<bool> stop{false};
        harbour.BeforeAnswering([&stop] { stop = true; });
        seaclient::HttpLimits limits;
        limits.answerGraceMs = graceMs;
        const seaclient::HttpAnswer answer =
            isPost ? seaclient::HttpExchange("POST", harbour.url() + std::string(seas::kSoulsPath),
                                             post, limits, stop)
                   : seaclient::HttpExchange(
                         "GET", harbour.url() + seaclient::FormatSoulsQuery(0, 16384, 100, player),
                         "", limits, stop);
        EXPECT_TRUE(stop.load()) << what << ": the quit came before the answer";
        EXPECT_EQ(answer.stopped, stopped) << what << ": " << answer.failure;
        EXPECT_EQ(answer.status, status) << what << ": " << answer.failure;
        if (status == 200) {
            EXPECT_EQ(seas::ReadAcceptedAnswer(answer.body), 2) << what << ": " << answer.body;
        }
    }
}

TEST_F(HarbourFilesTest, RefusedSoulsAreDroppedAndTheRestGoOn) {
    {
        test::TestHarbour refusing(test::TestHarbour::Mood::Refuses);
        seaclient::HarbourClient client(Options(refusing.url()));
        client.Start();
        client.Post(Soul(100, 300, 0));
        ASSERT_TRUE(Eventually([&] { return client.OutboxSize() == 0; }));
        client.Stop();
    }
    EXPECT_TRUE(seaclient::ReadOutbox(records::OutboxPath()).empty());
}

// A 400 that is not the harbour's own refusal (a proxy's page, a TLS port spoken to in plain HTTP)
// says nothing about the souls: they stay for a later try.
TEST_F(HarbourFilesTest, AStrangersRefusalKeepsTheSouls) {
    {
        test::TestHarbour stranger(test::TestHarbour::Mood::Stranger);
        seaclient::HarbourClient client(Options(stranger.url()));
        client.Start();
        client.Post(Soul(100, 300, 0));
        ASSERT_TRUE(Eventually([&] { return !stranger.batches().empty(); }));
        client.Stop();
        EXPECT_EQ(client.OutboxSize(), 1u);
    }
    const std::vector<records::ItemRow> kept = seaclient::ReadOutbox(records::OutboxPath());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].x, 100);
}

TEST_F(HarbourFilesTest, FetchedSoulsAreOtherPlayersOfTheStretchAheadAndCachedAsOld) {
    const std::string me = seaclient::LoadOrMakeHarbourId(records::HarbourIdPath());
    const std::string other(32, 'a');
    test::TestHarbour harbour;
    harbour.AddSoul(other, 1000.5, 300, 0);
    harbour.AddSoul(other, 20000, 400, 1);
    harbour.AddSoul(me, 3000, 300, 0);        // my own: never back as shared
    harbour.AddSoul(other, 5000000, 300, 0);  // far ahead: not fetched yet
    seaclient::HarbourClient client(Options(harbour.url()));
    client.Start();
    client.SailingAt(200.0);
    std::vector<records::ItemRow> arrived;
    ASSERT_TRUE(Eventually([&] {
        for (const auto& soul : client.TakeNews().souls) {
            arrived.push_back(soul);
        }
        return arrived.size() >= 2;
    }));
    client.Stop();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].x, 1000.5);
    EXPECT_EQ(arrived[1].x, 20000.0);
    const std::vector<records::ItemRow> cached =
        seaclient::ReadHarbourCache(records::HarbourCachePath());
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].type, 1000);
    EXPECT_EQ(cached[1].type, 1001);
}

TEST_F(HarbourFilesTest, CacheHoldsAtMostItsShareAndPlaysAsOldSoulsNeverSaved) {
    std::vector<records::ItemRow> many;
    // As densely as a harbour keeps them: 8 to a 256-pixel stretch.
    for (std::size_t i = 0; i < seaclient::kMaxSharedSouls + 5; ++i) {
        const double x = static_cast<double>(i) * 32.0;
        many.push_back({x, 300.0, 1000 + static_cast<int>(i % 2), 7, SoulValueAtBirth(x) + 0.5});
    }
    ASSERT_TRUE(seaclient::WriteHarbourCache(records::HarbourCachePath(), many));
    EXPECT_EQ(test::SaveFileLines(records::HarbourCachePath()).size(), seaclient::kMaxSharedSouls);
    // A cache made longer by hand is read only as far as its share.
    test::WriteWhole(records::HarbourCachePath(),
                     test::ReadWhole(records::HarbourCachePath()) + "1,300,1000,0,1,\n");
    const std::vector<records::ItemRow> cached =
        seaclient::ReadHarbourCache(records::HarbourCachePath());
    ASSERT_EQ(cached.size(), seaclient::kMaxSharedSouls);

    // My own soul, and three shared ones: only mine reaches the items file.
    AddObject(new CItem(50.0, 320.0, 1));
    seaclient::AddSharedSouls(std::span(cached).first(3));
    std::size_t shared = 0;
    for (CObject* object : g_world.newObjects) {
        if (object->category != kCategoryItem) {
            continue;
        }
        const auto* soul = static_cast<const CItem*>(object);
        if (soul->shared != 0) {
            ++shared;
            EXPECT_EQ(soul->old, 1) << "a shared soul plays as an old one";
            EXPECT_EQ(soul->value, SoulValueAtBirth(soul->x) + 0.5) << "its strength kept";
            EXPECT_EQ(soul->Age(), 7);
        }
    }
    EXPECT_EQ(shared, 3u);
    SaveItems();
    const std::vector<std::string> lines = test::SaveFileLines(records::ItemsPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("50.000000000000,320.000000000000,1,", 0), 0u) << lines[0];
    // The cache side takes them back with their type marked.
    const std::vector<records::ItemRow> back = seaclient::SharedSoulsOfTheWorld();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].type, 1001);
}

// The shared-seas files keep the items file's rules: what is in a file's place but cannot be read
// whole, or is larger than such a file may be, is left as it is and said on stderr; a link stays a
// link. Each run posts a soul and caches a fetched one, so all three files are written if allowed.
TEST_F(HarbourFilesTest, AFileThatCannotBeReadIsLeftAsItIs) {
    enum class Kind { Folder, Pipe, LinksGoingRound, OverTheCap, LinkElsewhere };
    const struct {
        const char* name;
        Kind kind;
        const char* said;  // nullptr: nothing
    } cases[] = {
        {"folder", Kind::Folder, "cannot be read (it is a folder, not a file); this run will not"},
        {"pipe", Kind::Pipe, "cannot be read (it is a pipe, not a file)"},
        {"links going round", Kind::LinksGoingRound,
         "cannot be read (Too many levels of symbolic links)"},
        {"over the cap", Kind::OverTheCap, "cannot be read ("},
        {"a link to a file elsewhere", Kind::LinkElsewhere, nullptr},
    };
    const struct {
        std::string path;
        std::size_t cap;
    } files[] = {{records::OutboxPath(), seaclient::kMaxOutboxBytes},
                 {records::HarbourIdPath(), seaclient::kMaxHarbourIdBytes},
                 {records::HarbourCachePath(), seaclient::kMaxHarbourCacheBytes}};
    const fs::path elsewhere = fs::path(SaveFolder()).parent_path() / "elsewhere";
    for (const auto& file : files) {
        for (const auto& c : cases) {
            SCOPED_TRACE(file.path + ", " + c.name);
            fs::remove_all(SaveFolder());
            fs::remove_all(elsewhere);
            fs::create_directories(SaveFolder());
            fs::create_directories(elsewhere);
            const fs::path target = elsewhere / fs::path(file.path).filename();
            switch (c.kind) {
                case Kind::Folder:
                    fs::create_directory(file.path);
                    break;
                case Kind::Pipe:
                    ASSERT_EQ(mkfifo(file.path.c_str(), 0644), 0);
                    break;
                case Kind::LinksGoingRound:
                    fs::create_symlink(fs::path(file.path).filename(), file.path);
                    break;
                case Kind::OverTheCap:
                    test::WriteWhole(file.path, "");
                    fs::resize_file(file.path, file.cap + 1);  // sparse: no disk taken
                    break;
                case Kind::LinkElsewhere:
                    fs::create_symlink(target, file.path);
                    break;
            }
            const auto kindBefore = fs::symlink_status(file.path).type();

            ::testing::internal::CaptureStderr();
            test::TestHarbour harbour;
            harbour.AddSoul(std::string(32, 'a'), 1000.5, 300, 0);
            seaclient::HarbourOptions options = Options(harbour.url());
            options.cachedSouls =
                seaclient::ReadHarbourCache(records::HarbourCachePath(), &options.cacheMayWrite);
            seaclient::HarbourClient client(std::move(options));
            client.Start();
            client.Post(Soul(100, 300, 0));
            client.SailingAt(0.0);
            std::size_t arrived = 0;
            ASSERT_TRUE(Eventually([&] {
                arrived += client.TakeNews().souls.size();
                return arrived == 1 && harbour.souls().size() == 2 && client.OutboxSize() == 0;
            }));
            client.Stop();
            const std::string said = ::testing::internal::GetCapturedStderr();

            EXPECT_EQ(fs::symlink_status(file.path).type(), kindBefore);
            for (const auto& other : files) {
                if (other.path != file.path) {
                    EXPECT_TRUE(fs::is_regular_file(other.path)) << other.path << " written";
                }
            }
            if (c.said == nullptr) {
                EXPECT_EQ(said, "");
                EXPECT_TRUE(fs::is_regular_file(target)) << "the link's target is written";
                continue;
            }
            EXPECT_NE(said.find("rowcraft: " + file.path + " " + c.said), std::string::npos)
                << said;
            if (c.kind == Kind::OverTheCap) {
                EXPECT_NE(said.find("more than the " + std::to_string(file.cap) +
                                    " such a file may hold); this run will not write it"),
                          std::string::npos)
                    << said;
                EXPECT_EQ(fs::file_size(file.path), file.cap + 1);
            }
        }
    }
}

// A harbour that hands over far more souls than it may keep in a stretch gets no more of them
// into the game than a real one would.
TEST_F(HarbourFilesTest, SoulsAreHeldToTheHarbourDensityWhateverItSends) {
    test::TestHarbour hostile;
    for (int i = 0; i < 10000; ++i) {
        hostile.AddSoul(std::string(32, 'a'), 100.0 + i * 0.03, 300.0 + i % 200, i % 2);
    }
    seaclient::HarbourClient client(Options(hostile.url()));
    client.Start();
    client.SailingAt(0.0);
    std::vector<records::ItemRow> arrived;
    ASSERT_TRUE(Eventually([&] {
        for (const auto& soul : client.TakeNews().souls) {
            arrived.push_back(soul);
        }
        return hostile.fetches() >= 2;
    }));
    client.Stop();
    for (const auto& soul : client.TakeNews().souls) {
        arrived.push_back(soul);
    }
    std::map<std::int64_t, int> perStretch;
    for (const records::ItemRow& soul : arrived) {
        ++perStretch[static_cast<std::int64_t>(soul.x) / seas::kStretchWidth];
    }
    EXPECT_FALSE(perStretch.empty());
    for (const auto& [stretch, count] : perStretch) {
        EXPECT_LE(count, 8) << "stretch " << stretch;
    }
    const std::vector<records::ItemRow> cached =
        seaclient::ReadHarbourCache(records::HarbourCachePath());
    EXPECT_EQ(cached.size(), arrived.size());
}

// A post carries no more souls than the player may post in a minute, and a harbour that says
// when to come back is taken at its word.
TEST_F(HarbourFilesTest, PostsKeepToThePlayersLimitAndTheHarboursWord) {
    std::vector<records::ItemRow> waiting;
    for (int i = 0; i < 250; ++i) {
        waiting.push_back(Soul(1000.0 + 32.0 * i, 300, i % 2));
    }
    const struct {
        test::TestHarbour::Mood mood;
        std::size_t perMinute;
        std::size_t firstBatch;
        const char* noted;
    } cases[] = {
        {test::TestHarbour::Mood::Good, 60, 60, "the harbour took 60 souls"},
        {test::TestHarbour::Mood::Good, 30, 30, "the harbour took 30 souls"},
        {test::TestHarbour::Mood::Good, 6000, 100, "the harbour took 100 souls"},
        {test::TestHarbour::Mood::Busy, 60, 60, "next try in 7.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.perMinute));
        ASSERT_TRUE(seaclient::WriteOutbox(records::OutboxPath(), waiting));
        test::TestHarbour harbour(c.mood);
        seaclient::HarbourOptions options = Options(harbour.url());
        options.soulsPerMinute = c.perMinute;
        seaclient::HarbourClient client(std::move(options));
        client.Start();
        std::vector<std::string> notes;
        ASSERT_TRUE(Eventually([&] {
            for (std::string& note : client.TakeNews().notes) {
                notes.push_back(std::move(note));
            }
            return std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
                return note.find(c.noted) != std::string::npos;
            });
        }));
        client.Stop();
        ASSERT_FALSE(harbour.batches().empty());
        EXPECT_EQ(harbour.batches().front(), c.firstBatch);
    }
}

}  // namespace
