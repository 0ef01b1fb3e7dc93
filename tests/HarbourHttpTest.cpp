// The harbour's answers over HTTP: every malformed request refused with its status and nothing
// kept, the rate limits of players and addresses, and one log line a request.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "HarbourSupport.h"
#include "harbour/Server.h"
#include "harbour/Store.h"
#include "seas/Rules.h"

namespace {

using seas::Soul;
using test::BoatSoul;
using test::PlayerId;
using test::PostBody;

// A harbour in this process over a SQLite file, with a clock the test moves.
class HarbourHttpTest : public ::testing::Test {
protected:
    // The order matters: the store is opened before the server that refers to it, and the port is
    // bound before the serving thread starts, so port_ is already set when a test builds its first
    // client.
    void SetUp() override {
        store_ = harbour::OpenSqliteStore((scratch_.path() / "souls.db").string());
        harbour::ServerConfig config;
        // The lambda reads now_ through this, so adding to now_ in a test moves the server's time
        // without any sleeping.
        config.clock = [this] { return now_; };
        config.log = [this](std::string_view line) {
            // The server may log from more than one thread, so the lock keeps each line whole and
            // the stream consistent.
            std::lock_guard lock(logMutex_);
            log_ << line << '\n';
        };
        // AddressRateLimit depends on this: the address charged for a post is then taken from
        // X-Forwarded-For when the header is present.
        config.trustForwardedFor = true;
        server_ = std::make_unique<harbour::Server>(*store_, config);
        // Port 0 lets the system pick a free port, so test processes running side by side don't
        // collide.
        port_ = server_->Bind("127.0.0.1", 0);
        // A fatal failure here leaves SetUp before the thread is started, yet gtest still runs
        // TearDown; that is why StopServing checks both the server and the thread.
        ASSERT_GT(port_, 0);
        serving_ = std::thread([this] { server_->Serve(); });
    }
    void TearDown() override { StopServing(); }
    // Once it returns, every request has been answered and logged.
    void StopServing() {
        // May be called twice: a test that reads the log stops the server itself and TearDown does
        // so again. The second time the thread is no longer joinable and the join is skipped.
        if (server_) {
            server_->Stop();
        }
        if (serving_.joinable()) {
            serving_.join();
        }
    }

    // Each call makes a new client, so requests share no connection. The read timeout turns a hung
    // server into an empty result instead of a stuck test.
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(std::chrono::seconds(20));
        return client;
    }
    // Status and body of a post; 0 when no answer came.
    std::pair<int, std::string> PostSouls(const std::string& body,
                                          const httplib::Headers& headers = {}) {
        auto result = Client().Post("/v1/souls", headers, body, "application/json");
        return result ? std::pair{result->status, result->body} : std::pair{0, std::string()};
    }
    // Asks the store directly rather than over HTTP, so a wrong answer from the server cannot hide
    // what was really kept.
    std::int64_t Stored() { return store_->Count(); }

    // Members are destroyed in reverse order: the server goes before the store it refers to, and
    // the store before the folder holding its file. The log and clock members go before the
    // server, so serving must have ended by then, which TearDown sees to.
    test::ScratchFolder scratch_;
    std::unique_ptr<harbour::Store> store_;
    std::unique_ptr<harbour::Server> server_;
    std::thread serving_;
    int port_ = 0;
    // Starts an hour after the clock's epoch, so looking a minute back still gives a time after
    // the epoch.
    harbour::Clock::time_point now_ = harbour::Clock::time_point{} + std::chrono::hours(1);
    std::mutex logMutex_;
    std::ostringstream log_;
};

bool IsErrorJson(const std::string& body) {
    // The false turns parse exceptions off: text that is not JSON gives a discarded value, which
    // is_object() rejects. The key must be checked before it is indexed, since indexing a const
    // document by a missing key is not allowed.
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    return doc.is_object() && doc.contains("error") && doc["error"].is_string() &&
           !doc["error"].get<std::string>().empty();
}

// The arguments are pasted in as raw JSON, not escaped or quoted. This lets a case pass null, NaN
// or 1e999; a caller wanting a JSON string must bring its own quotes, as in "\"1000\"".
std::string SoulJson(const std::string& x, const std::string& y, const std::string& type,
                     const std::string& value) {
    return R"({"x":)" + x + R"(,"y":)" + y + R"(,"type":)" + type + R"(,"value":)" + value + "}";
}

// soulsJson is the inside of the list, so several souls are joined with commas by the caller and a
// non-object can be put in as it stands.
std::string PostOf(const std::string& soulsJson, const std::string& player = PlayerId(1)) {
    return R"({"player":")" + player + R"(","souls":[)" + soulsJson + "]}";
}

TEST_F(HarbourHttpTest, MalformedPostsAreRefusedAndNothingIsKept) {
    const std::string good = SoulJson("1000", "400", "0", "1.125");  // 1000 / 16 / 500 + 1
    std::vector<Soul> hundredOne(101, BoatSoul(5000));
    // Bad values are kept consistent elsewhere so that the named defect is what gets refused. For
    // x 2e12 the value is 2e12 / 16 / 500 + 1 = 250000001, and for x -16 it rounds to 0.998, so
    // the range of x is at fault and not the value. The body past 64 KiB is a good post followed
    // by spaces, still valid JSON, so its size alone decides.
    const struct {
        const char* name;
        // A std::string carries its length, which the NUL case needs: as a C string that body
        // would end at the NUL and look like a good post.
        std::string body;
        int status;
    } cases[] = {
        {"not JSON", "souls please", 400},
        {"a JSON array", "[]", 400},
        {"empty", "", 400},
        {"no player", R"({"souls":[)" + good + "]}", 400},
        {"player in capitals", PostOf(good, "0123456789ABCDEF0123456789ABCDEF"), 400},
        {"player too short", PostOf(good, "0123456789abcdef0123456789abcde"), 400},
        {"player not hex", PostOf(good, "0123456789abcdef0123456789abcdeg"), 400},
        {"player a number", R"({"player":12,"souls":[)" + good + "]}", 400},
        {"souls not a list", R"({"player":")" + PlayerId(1) + R"(","souls":{}})", 400},
        {"a soul not an object", PostOf("[1000,400,0,1.125]"), 400},
        {"a soul without value", PostOf(R"({"x":1000,"y":400,"type":0})"), 400},
        {"x a string", PostOf(SoulJson("\"1000\"", "400", "0", "1.125")), 400},
        {"x null", PostOf(SoulJson("null", "400", "0", "1.125")), 400},
        {"x NaN", PostOf(SoulJson("NaN", "400", "0", "1.125")), 400},
        {"x infinite", PostOf(SoulJson("1e999", "400", "0", "1e999")), 400},
        {"x below 0", PostOf(SoulJson("-16", "400", "0", "0.998")), 400},
        {"x past 1e12", PostOf(SoulJson("2e12", "400", "0", "250000001")), 400},
        {"y above the sea", PostOf(SoulJson("1000", "100", "0", "1.125")), 400},
        {"y below the sea", PostOf(SoulJson("1000", "700", "0", "1.125")), 400},
        {"type 2", PostOf(SoulJson("1000", "400", "2", "1.125")), 400},
        {"type -1", PostOf(SoulJson("1000", "400", "-1", "1.125")), 400},
        {"type a fraction", PostOf(SoulJson("1000", "400", "0.5", "1.125")), 400},
        {"type a string", PostOf(SoulJson("1000", "400", "\"0\"", "1.125")), 400},
        {"value no boat leaves", PostOf(SoulJson("1000", "400", "0", "9")), 400},
        {"value a grown one", PostOf(SoulJson("1000", "400", "0", "2.3125")), 400},
        {"a good soul then a bad one", PostOf(good + "," + SoulJson("1000", "400", "3", "1.125")),
         400},
        {"a NUL byte and junk after it", PostOf(good) + std::string(1, '\0') + "junk", 400},
        {"a byte-order mark first", "\xEF\xBB\xBF" + PostOf(good), 400},
        {"101 souls", PostBody(PlayerId(1), hundredOne), 413},
        {"past 64 KiB", PostOf(good) + std::string(seas::kMaxBodyBytes, ' '), 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, body] = PostSouls(c.body);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(IsErrorJson(body)) << body;
    }
    // Checked once after the loop, so a single soul kept from any case fails it, including the
    // good soul that came before a bad one.
    EXPECT_EQ(Stored(), 0);
    // The well-formed post beside them is kept.
    EXPECT_EQ(PostSouls(PostOf(good)), std::pair(200, std::string(R"({"accepted":1})")));
    EXPECT_EQ(Stored(), 1);
}

TEST_F(HarbourHttpTest, MalformedFetchesAndWrongPathsAreRefused) {
    // One soul is stored first so that the count at the end can show that the refused DELETE and
    // PUT removed and added nothing.
    ASSERT_EQ(PostSouls(PostBody(PlayerId(1), {BoatSoul(1000)})).first, 200);
    const struct {
        const char* name;
        std::string method;
        std::string path;
        int status;
    } cases[] = {
        {"no range", "GET", "/v1/souls", 400},
        {"no to", "GET", "/v1/souls?from=0", 400},
        {"from a word", "GET", "/v1/souls?from=abc&to=10", 400},
        {"from with a tail", "GET", "/v1/souls?from=1x&to=10", 400},
        {"to NaN", "GET", "/v1/souls?from=0&to=nan", 400},
        {"to infinite", "GET", "/v1/souls?from=0&to=inf", 400},
        {"from past to", "GET", "/v1/souls?from=10&to=0", 400},
        {"limit past 10000", "GET", "/v1/souls?from=0&to=10&limit=10001", 400},
        {"limit negative", "GET", "/v1/souls?from=0&to=10&limit=-1", 400},
        {"limit a fraction", "GET", "/v1/souls?from=0&to=10&limit=2.5", 400},
        {"player not an id", "GET", "/v1/souls?from=0&to=10&player=me", 400},
        {"unknown path", "GET", "/v1/boats", 404},
        {"an old version", "GET", "/v0/souls?from=0&to=10", 404},
        {"the root", "GET", "/", 404},
        {"delete souls", "DELETE", "/v1/souls", 405},
        {"put souls", "PUT", "/v1/souls", 405},
        {"post health", "POST", "/v1/health", 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request is filled in by hand so that one loop can send any method.
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        auto result = Client().send(request);
        // This must be an ASSERT: the lines below dereference the result, which holds no response
        // when the request failed.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_TRUE(IsErrorJson(result->body)) << result->body;
        // Only the header's presence is checked here; EachPathSaysWhatItAllows compares its exact
        // text.
        if (c.status == 405) {
            EXPECT_FALSE(result->get_header_value("Allow").empty());
        }
    }
    EXPECT_EQ(Stored(), 1);
    // Headers past the library's bound are refused before they reach the store.
    auto result = Client().Get("/v1/health", {{"X-Padding", std::string(20000, 'a')}});
    ASSERT_TRUE(result);
    // Any error status will do, and the body is not checked, because this refusal comes from the
    // library and not from the harbour's own handlers.
    EXPECT_GE(result->status, 400);
}

// What a path allows is said from the same routes that answer it: a method it takes is never
// left out of Allow, and the load bench's route stays shut without its option.
TEST_F(HarbourHttpTest, EachPathSaysWhatItAllows) {
    // Compared as whole strings, so the order of the methods counts as well as which ones are
    // named.
    const std::string souls = "GET, HEAD, POST, OPTIONS";
    const std::string health = "GET, HEAD, OPTIONS";
    const struct {
        const char* method;
        const char* path;
        int status;
        // Empty means the header must be absent, since get_header_value gives an empty string for
        // a header that was not sent.
        std::string allow;
    } cases[] = {
        {"OPTIONS", "/v1/souls", 204, souls}, {"OPTIONS", "/v1/health", 204, health},
        {"DELETE", "/v1/souls", 405, souls},  {"PATCH", "/v1/health", 405, health},
        {"HEAD", "/v1/health", 200, ""},      {"HEAD", "/v1/souls?from=0&to=10", 200, ""},
        {"OPTIONS", "/v1/boats", 404, ""},    {"GET", "/noop", 404, ""},
        {"POST", "/noop", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        auto result = Client().send(request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Allow"), c.allow);
    }
    EXPECT_EQ(Stored(), 0);
}

TEST_F(HarbourHttpTest, AnswersCarryTheProtocolsFields) {
    // The soul at 3000 is posted before the one at 1000, while the fetch below expects 1000 first:
    // souls come back ordered by x, not by arrival.
    ASSERT_EQ(
        PostSouls(PostBody(PlayerId(1), {BoatSoul(3000, 420, 1), BoatSoul(1000, 300, 0)})).first,
        200);
    auto fetched = Client().Get("/v1/souls?from=0&to=5000&limit=10&player=" + PlayerId(2));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(test::SoulsFromJson(fetched->body),
              (std::vector<Soul>{BoatSoul(1000, 300, 0), BoatSoul(3000, 420, 1)}));
    // The player asking is the one who left both souls, and a player's own are left out, so the
    // list is empty but still present.
    auto own = Client().Get("/v1/souls?from=0&to=5000&player=" + PlayerId(1));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->body, R"({"souls":[]})");
    auto health = Client().Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, R"({"souls":2,"status":"ok"})");
    EXPECT_EQ(health->get_header_value("Content-Type"), "application/json");
    // One line a request: method, path, status, time; a line is written once its answer is
    // sent, so the log is read after the harbour has stopped.
    StopServing();
    const std::string log = log_.str();
    // The status follows the path directly, so the query string of a fetch must not be in the log
    // line.
    EXPECT_NE(log.find("POST /v1/souls 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /v1/souls 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /v1/health 200 "), std::string::npos) << log;
    // Four lines for one post and three fetches.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
}

// A player may post 60 souls a minute: the post that would pass it is refused whole, and the
// allowance comes back as the minute moves on.
TEST_F(HarbourHttpTest, PlayerRateLimit) {
    // Souls are spaced 256 apart so that no two share a position.
    auto souls = [](int count, double from) {
        std::vector<Soul> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(BoatSoul(from + 256.0 * i));
        }
        return out;
    };
    // The clock runs 0, 10, 10, 10, 59, 60, 60 seconds. At 59 player 1 still has 40 + 20 = 60
    // counted. At 60 the first 40 drop out, leaving 20, and 40 more fill the allowance exactly.
    // That step would fail if the two refused souls had been counted. The address total is 160,
    // well under its 600, so only the player limit can refuse.
    const struct {
        const char* name;
        int player;
        int count;
        std::chrono::seconds later;  // the clock moves on before the post
        int status;
    } steps[] = {
        {"40 souls", 1, 40, std::chrono::seconds(0), 200},
        {"20 more, 60 in all", 1, 20, std::chrono::seconds(10), 200},
        {"one past the limit", 1, 1, std::chrono::seconds(0), 429},
        {"another player is not held back", 2, 60, std::chrono::seconds(0), 200},
        {"still inside the minute of the first 40", 1, 1, std::chrono::seconds(49), 429},
        {"the first 40 are a minute old", 1, 40, std::chrono::seconds(1), 200},
        {"the 20 are not yet", 1, 1, std::chrono::seconds(0), 429},
    };
    std::int64_t expected = 0;
    double x = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        now_ += step.later;
        const auto [status, body] =
            PostSouls(PostBody(PlayerId(step.player), souls(step.count, x)));
        // Moves on after a refusal too, so a later post never reuses the positions of an earlier
        // one.
        x += 256.0 * step.count;
        EXPECT_EQ(status, step.status) << body;
        if (status == 200) {
            expected += step.count;
        } else {
            EXPECT_TRUE(IsErrorJson(body));
        }
        // Checked after each step, so a refused post that was kept in part shows at once.
        EXPECT_EQ(Stored(), expected);
    }
}

// An address may post 600 souls a minute, however many players it speaks for; behind a trusted
// proxy the address is the one the proxy names last.
TEST_F(HarbourHttpTest, AddressRateLimit) {
    std::int64_t stored = 0;
    double x = 0;
    auto post = [&](int player, int count, const httplib::Headers& headers) {
        std::vector<Soul> souls;
        // x is captured by reference and grows across calls, giving each soul of the test its own
        // position.
        for (int i = 0; i < count; ++i, x += 256) {
            souls.push_back(BoatSoul(x));
        }
        return PostSouls(PostBody(PlayerId(player), souls), headers).first;
    };
    const httplib::Headers direct;
    // Ten players at exactly 60 each make 600, which fills the address's allowance while no player
    // passes their own.
    for (int player = 0; player < 10; ++player) {
        ASSERT_EQ(post(player, 60, direct), 200);
        stored += 60;
    }
    // Player 10 has posted nothing before, so only the address limit can refuse this 601st soul.
    EXPECT_EQ(post(10, 1, direct), 429);
    const struct {
        const char* name;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"a client behind the proxy", {{"X-Forwarded-For", "203.0.113.7"}}, 200},
        {"the last hop counts", {{"X-Forwarded-For", "127.0.0.1, 203.0.113.8"}}, 200},
        {"a claim before the last hop is not believed",
         {{"X-Forwarded-For", "203.0.113.9, 127.0.0.1"}},
         429},
    };
    int player = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case keeps the player limit out of the result.
        EXPECT_EQ(post(++player, 1, c.headers), c.status);
        stored += c.status == 200 ? 1 : 0;
    }
    EXPECT_EQ(Stored(), stored);
    // 61 seconds puts all 600 earlier souls outside the minute, so the direct address can take a
    // full 60 again.
    now_ += std::chrono::seconds(61);
    EXPECT_EQ(post(30, 60, direct), 200);
}

// A client that stops halfway through its request is cut off, and holds nothing back: the harbour
// answers others meanwhile and keeps nothing of the half request.
TEST_F(HarbourHttpTest, SlowClientIsCutOff) {
    // A raw socket is used because the HTTP client would send the whole request.
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The header promises 200 bytes and only 20 follow, so the server is left waiting for the
    // other 180.
    const std::string half =
        "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nContent-Length: 200\r\n\r\n" +
        PostOf(SoulJson("1000", "400", "0", "1.125")).substr(0, 20);
    // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising SIGPIPE,
    // which would kill the whole test process.
    ASSERT_EQ(send(sock, half.data(), half.size(), MSG_NOSIGNAL), ssize_t(half.size()));
    // Sent while the half request is still open. Its value is 2000 / 16 / 500 + 1 = 1.25, and it
    // is the one soul counted at the end.
    EXPECT_EQ(PostSouls(PostOf(SoulJson("2000", "400", "1", "1.25"))).first, 200);
    // The deadline only stops a hang: the harbour's own read timeout is a second.
    timeval deadline{30, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    std::string answer;
    char buffer[512];
    ssize_t got;
    // recv gives 0 when the server closes the connection and -1 on an error or when the deadline
    // passes. The last value is kept in got so the two can be told apart below.
    while ((got = recv(sock, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, got);
    }
    close(sock);
    EXPECT_EQ(got, 0) << "the connection was not closed";
    // An error answer before the close is accepted, and so is none at all; only a success would be
    // wrong.
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
    EXPECT_EQ(Stored(), 1);
}

}  // namespace
