// The real rowcraft-harbour program: its command line, a restart that keeps every soul, and a
// stop by signal in the middle of posts that answers what it took and leaves the database whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#include "HarbourSupport.h"
#include "Spawn.h"
#include "TestSupport.h"
#include "harbour/Store.h"
#include "seas/Rules.h"

namespace {

using seas::Soul;
using test::Backend;
using test::BoatSoul;
using test::PlayerId;

struct HarbourRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

HarbourRun RunHarbour(const test::ScratchFolder& scratch, const std::vector<std::string>& args,
                      bool unprivileged = false) {
    std::vector<std::string> argv = {test::HarbourExecutable().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (unprivileged) {
        argv = test::AsUnprivileged(argv);
    }
    const auto out = scratch.path() / "out.txt";
    const auto err = scratch.path() / "err.txt";
    const pid_t pid = test::Spawn(argv, {.workDir = scratch.path(),
                                         .stdinPath = "/dev/null",
                                         .stdoutPath = out.string(),
                                         .stderrPath = err.string()});
    HarbourRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = test::ReadWhole(out);
    run.err = test::ReadWhole(err);
    return run;
}

// The timeouts are guards against a hang only.
httplib::Client HarbourClient(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(20));
    return client;
}

TEST(HarbourCommandLineTest, BadArgumentsShowUsageAndExit2) {
    test::ScratchFolder scratch;
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* outHas;
        const char* errHas;
    } cases[] = {
        {{"--help"}, 0, "usage: rowcraft-harbour", ""},
        {{"--version"}, 0, "rowcraft-harbour ", ""},
        {{"--sail"}, 2, "", "usage: rowcraft-harbour"},
        {{"--listen"}, 2, "", "--listen needs a value"},
        {{"--listen", "7457"}, 2, "", "usage:"},
        {{"--listen", "127.0.0.1:70000"}, 2, "", "usage:"},
        {{"--listen", "127.0.0.1:port"}, 2, "", "usage:"},
        {{"--database", "harbour.db"}, 2, "", "usage:"},
        {{"--database", "sqlite:"}, 2, "", "usage:"},
        {{"--database=mysql://localhost/souls"}, 2, "", "usage:"},
        {{"--help=yes"}, 2, "", "usage:"},
        {{"--player-souls-per-minute", "0"}, 2, "", "wants a whole number above 0"},
        {{"--address-souls-per-minute=-5"}, 2, "", "wants a whole number above 0"},
        {{"--player-souls-per-minute"}, 2, "", "needs a value"},
        {{"--max-connections", "0"}, 2, "", "usage:"},
        {{"--max-connections-per-address", "-5"}, 2, "", "usage:"},
        {{"--header-timeout", "0"}, 2, "", "usage:"},
        {{"--header-timeout", "soon"}, 2, "", "usage:"},
        {{"--idle-timeout=nan"}, 2, "", "usage:"},
        {{"--allow-origin"}, 2, "", "--allow-origin needs a value"},
        {{"--allow-origin", "http://page.example/"}, 2, "", "wants an origin"},
        {{"--allow-origin", "*"}, 2, "", "wants an origin"},
        {{"--allow-origin=HTTP://PAGE.EXAMPLE"}, 2, "", "wants an origin"},
        {{"--allow-origin", "ftp://page.example"}, 2, "", "wants an origin"},
        {{"--allow-origin", "http://"}, 2, "", "wants an origin"},
        {{"stray"}, 2, "", "usage:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const HarbourRun run = RunHarbour(scratch, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(run.out, "");
        }
    }
    // None of them opened a database.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "harbour.db"));
}

// A database the harbour cannot write: it refuses to start, saying which file, instead of
// starting and answering every post 503. Root may write any file, so it runs as nobody then.
TEST(HarbourCommandLineTest, UnwritableDatabaseRefusesToStart) {
    using std::filesystem::perms;
    const perms readable = perms::owner_read | perms::group_read | perms::others_read;
    const perms writable = readable | perms::owner_write | perms::group_write | perms::others_write;
    const perms listable = readable | perms::owner_exec | perms::group_exec | perms::others_exec;
    const struct {
        const char* name;
        perms file;
        perms folder;
    } cases[] = {
        {"read-only file", readable, perms::all},
        {"no journal can be made beside it", writable, listable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchFolder scratch;
        std::filesystem::permissions(scratch.path(), listable | perms::owner_write);
        const auto sea = scratch.path() / "sea";
        std::filesystem::create_directory(sea);
        const std::string db = (sea / "souls.db").string();
        harbour::OpenStore("sqlite:" + db)->Add(seas::Post{PlayerId(1), {BoatSoul(512)}});
        std::filesystem::permissions(db, c.file);
        std::filesystem::permissions(sea, c.folder);

        const HarbourRun run =
            RunHarbour(scratch, {"--listen", "127.0.0.1:0", "--database", "sqlite:" + db}, true);
        std::filesystem::permissions(sea, perms::all);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("cannot write " + db), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("listening"), std::string::npos) << run.err;
        EXPECT_EQ(harbour::OpenStore("sqlite:" + db)->Count(), 1);
    }
}

class HarbourProcessTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        name = name.substr(0, name.find('/'));
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        std::string why;
        url_ = test::FreshDatabase(GetParam(), scratch_, "process_" + name, why);
        if (url_.empty()) {
            GTEST_SKIP() << "PostgreSQL not available: " << why;
        }
    }

    static httplib::Client Client(int port) { return HarbourClient(port); }

    test::ScratchFolder scratch_;
    std::string url_;
};

TEST_P(HarbourProcessTest, RestartKeepsEverySoul) {
    const std::vector<Soul> souls = {BoatSoul(64, 255, 1), BoatSoul(4096.5, 599, 0),
                                     BoatSoul(9e9, 410.75, 1)};
    {
        test::HarbourProcess harbour(scratch_.path(), url_);
        ASSERT_GT(harbour.port(), 0) << harbour.Log();
        auto posted =
            Client(harbour.port())
                .Post("/v1/souls", test::PostBody(PlayerId(1), souls), "application/json");
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->body, R"({"accepted":3})");
        harbour.Signal(SIGTERM);
        EXPECT_EQ(harbour.Wait(), 0) << harbour.Log();
    }
    test::HarbourProcess harbour(scratch_.path(), url_);
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    auto fetched = Client(harbour.port()).Get("/v1/souls?from=0&to=1e12&player=" + PlayerId(2));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(test::SoulsFromJson(fetched->body), souls);
    harbour.Signal(SIGINT);
    EXPECT_EQ(harbour.Wait(), 0) << harbour.Log();
}

// Posts keep coming from several clients when the stop comes: the harbour answers the ones in
// flight, exits 0, and every soul it said it accepted is in a database that opens cleanly.
TEST_P(HarbourProcessTest, StopDuringPostsKeepsWhatWasAccepted) {
    constexpr int kClients = 4;
    constexpr int kPostsEach = 120;  // within the address's 600 a minute
    test::HarbourProcess harbour(scratch_.path(), url_);
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    std::atomic<int> accepted{0};
    std::atomic<int> attempted{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int p = 0; p < kPostsEach; ++p) {
                auto client = Client(harbour.port());
                ++attempted;
                const double x = 256.0 * (c * kPostsEach + p) + 3;
                auto result =
                    client.Post("/v1/souls", test::PostBody(PlayerId(100 * c + p), {BoatSoul(x)}),
                                "application/json");
                if (!result) {
                    return;  // the harbour has gone
                }
                if (result->status == 200) {
                    ++accepted;
                } else {
                    ++refused;
                }
            }
        });
    }
    while (accepted < 40 && attempted < kClients * kPostsEach && harbour.port() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    harbour.Signal(SIGTERM);
    const auto exitCode = harbour.Wait();
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(exitCode, 0) << harbour.Log();
    EXPECT_EQ(refused, 0);
    EXPECT_GE(accepted, 40);
    EXPECT_NE(harbour.Log().find("stopped"), std::string::npos) << harbour.Log();

    auto store = harbour::OpenStore(url_);
    const auto kept = store->Fetch(seas::Query{0, seas::kMaxSoulX, seas::kMaxSoulsPerFetch, {}});
    EXPECT_GE(static_cast<int>(kept.size()), accepted.load());
    EXPECT_LE(static_cast<int>(kept.size()), attempted.load());
    EXPECT_EQ(store->Count(), static_cast<std::int64_t>(kept.size()));
    for (const Soul& soul : kept) {
        EXPECT_EQ(seas::SoulFault(soul), "");
    }
}

// A client that trickles its request in a byte at a time never finishes it; the stop does not
// wait for it for ever, and what was accepted before is kept.
TEST_P(HarbourProcessTest, StopDoesNotWaitForATricklingClient) {
    test::HarbourProcess harbour(scratch_.path(), url_);
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    auto posted =
        Client(harbour.port())
            .Post("/v1/souls", test::PostBody(PlayerId(1), {BoatSoul(512)}), "application/json");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200);

    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(harbour.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string head =
        "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nContent-Length: 60000\r\n\r\n{";
    ASSERT_EQ(send(sock, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // Bounded, so that a harbour that never cuts it off fails the test instead of hanging.
        for (int i = 0; i < 600 && !stop; ++i) {
            if (send(sock, " ", 1, MSG_NOSIGNAL) != 1) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    harbour.Signal(SIGTERM);
    const auto exitCode = harbour.Wait();
    stop = true;
    trickle.join();
    close(sock);
    EXPECT_EQ(exitCode, 0) << harbour.Log();
    EXPECT_NE(harbour.Log().find("cutting off"), std::string::npos) << harbour.Log();
    auto store = harbour::OpenStore(url_);
    EXPECT_EQ(store->Fetch(seas::Query{0, seas::kMaxSoulX, 10, {}}),
              std::vector<Soul>{BoatSoul(512)});
}

INSTANTIATE_TEST_SUITE_P(Backends, HarbourProcessTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return test::BackendName(info.param); });

// The PostgreSQL server goes away, comes back and hangs: the harbour answers all the while, 503
// while the database cannot serve, and every request after its return succeeds, the first ones
// on connections the pool held from before included.
TEST(HarbourOutageTest, PostgresAwayBackAndHung) {
    test::ScratchFolder scratch;
    std::string why;
    const std::string url = test::FreshDatabase(Backend::kPostgres, scratch, "process_outage", why);
    if (url.empty()) {
        GTEST_SKIP() << "PostgreSQL not available: " << why;
    }
    test::PostgresServer& server = *test::PostgresServer::Shared();
    // Whatever fails below, the server is left running for the tests after this one.
    struct Revive {
        test::PostgresServer& server;
        ~Revive() {
            std::string ignored;
            server.Restart(ignored);
        }
    } revive{server};

    std::mutex noticesMutex;
    std::vector<std::string> notices;
    auto store = harbour::OpenStore(url, [&](std::string_view line) {
        std::lock_guard lock(noticesMutex);
        notices.emplace_back(line);
    });
    test::HarbourProcess harbour(scratch.path(), url);
    ASSERT_GT(harbour.port(), 0) << harbour.Log();

    // Each request on a connection of its own; -1 when none came (the client's timeout is the
    // guard against a hang).
    std::atomic<int> player{0};
    auto status = [](const httplib::Result& result) { return result ? result->status : -1; };
    auto post = [&] {
        const int n = ++player;
        return status(HarbourClient(harbour.port())
                          .Post("/v1/souls", test::PostBody(PlayerId(n), {BoatSoul(256.0 * n + 3)}),
                                "application/json"));
    };
    auto fetch = [&] {
        return status(
            HarbourClient(harbour.port()).Get("/v1/souls?from=0&to=1e6&player=" + PlayerId(0)));
    };
    auto health = [&] { return status(HarbourClient(harbour.port()).Get("/v1/health")); };
    // Several at once, so that the harbour's pool holds several connections.
    auto together = [&] {
        std::vector<int> statuses(8);
        std::vector<std::thread> clients;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            clients.emplace_back([&, i] { statuses[i] = i % 2 == 0 ? post() : fetch(); });
        }
        for (auto& client : clients) {
            client.join();
        }
        return statuses;
    };
    const std::vector<int> allOk(8, 200);
    const std::vector<int> served = {200, 200, 200};
    const std::vector<int> refused = {503, 503, 503};
    auto each = [&] { return std::vector<int>{post(), fetch(), health()}; };

    ASSERT_EQ(together(), allOk);
    // Restarted under the pool: its connections are stale, and no request may fail for it.
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Restart(why)) << why;
    EXPECT_EQ(together(), allOk);
    EXPECT_TRUE(store->Health().ok) << store->Health().reason;

    ASSERT_TRUE(server.Stop());
    EXPECT_EQ(each(), refused);
    // The public hears what is wrong in words; where the database is and whose it is stays in
    // the log.
    const auto told = HarbourClient(harbour.port()).Get("/v1/health");
    ASSERT_TRUE(told);
    EXPECT_EQ(told->body, R"({"error":"the database is not answering"})");
    EXPECT_NE(harbour.Log().find("health: postgresql: "), std::string::npos) << harbour.Log();
    const harbour::StoreHealth away = store->Health();
    EXPECT_FALSE(away.ok);
    EXPECT_NE(away.reason.find("postgresql: "), std::string::npos) << away.reason;
    EXPECT_EQ(away.reason.find('\n'), std::string::npos) << away.reason;  // libpq says it in two
    ASSERT_TRUE(server.Restart(why)) << why;
    EXPECT_EQ(each(), served);

    server.Freeze();
    EXPECT_EQ(each(), refused);
    // Known stuck: a crowd is refused, each told when to come back, rather than queued to wait
    // out the timeout in turn.
    {
        std::vector<std::string> retryAfter(24);
        std::vector<std::thread> crowd;
        for (std::size_t i = 0; i < retryAfter.size(); ++i) {
            crowd.emplace_back([&, i] {
                const auto result = HarbourClient(harbour.port()).Get("/v1/souls?from=0&to=1e6");
                retryAfter[i] = result ? std::to_string(result->status) + " " +
                                             result->get_header_value("Retry-After")
                                       : "none";
            });
        }
        for (auto& client : crowd) {
            client.join();
        }
        EXPECT_EQ(retryAfter, std::vector<std::string>(retryAfter.size(), "503 1"));
    }
    EXPECT_FALSE(store->Health().ok);
    server.Thaw();
    EXPECT_EQ(each(), served);
    EXPECT_EQ(together(), allOk);
    EXPECT_TRUE(store->Health().ok) << store->Health().reason;

    // What the database said unasked came one line each.
    std::lock_guard lock(noticesMutex);
    for (const std::string& line : notices) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.rfind("postgresql: ", 0), 0u) << line;
    }
    EXPECT_FALSE(notices.empty());
}

}  // namespace
