// The real harbour against what the open internet sends: heads, chunk lines and bodies past every
// bound, framing that would hide a request inside another, encoded bodies, pipelined and idle
// connections, slow clients, greedy addresses that read their answers or never do, more
// connections than it takes, a stop amid posts, a database locked by another program or given
// with a password, and a log nobody reads. Each is answered or cut off, never a hang, and memory
// stays put.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "HarbourSaid.h"
#include "HarbourSupport.h"
#include "Spawn.h"
#include "harbour/Store.h"
#include "seas/Post.h"
#include "seas/Rules.h"

namespace {

using test::BoatSoul;
using test::PlayerId;

constexpr const char* kPage = "https://page.example";

// Under AddressSanitizer the harbour keeps freed memory in quarantine, so its peak tells nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A client socket from `source` (any 127.x.y.z), connected to the harbour; -1 when it fails.
int Connect(int port, const char* source = "127.0.0.1") {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The guard against a hang only: a harbour that neither answers nor closes fails the test.
    timeval guard{20, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// Sends what the harbour takes; it may close before all of it is sent.
void SendAll(int sock, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Everything the harbour says until it closes; `timedOut` when the guard ran out first.
std::string ReadToClose(int sock, bool* timedOut = nullptr) {
    std::string said;
    char buffer[4096];
    ssize_t got;
    while ((got = recv(sock, buffer, sizeof buffer, 0)) > 0) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    if (timedOut != nullptr) {
        *timedOut = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return said;
}

// The status of one answer read from a kept-alive connection (up to the end of its head), and
// its head when asked.
int ReadStatus(int sock, std::string* head = nullptr) {
    std::string said;
    char c;
    while (said.find("\r\n\r\n") == std::string::npos && recv(sock, &c, 1, 0) == 1) {
        said += c;
    }
    if (head != nullptr) {
        *head = said;
    }
    std::smatch match;
    if (!std::regex_search(said, match, std::regex(R"(^HTTP/1\.1 (\d{3}))"))) {
        return 0;
    }
    const auto length = said.find("Content-Length: ");
    std::size_t body = length == std::string::npos ? 0 : std::stoul(said.substr(length + 16));
    for (; body > 0 && recv(sock, &c, 1, 0) == 1; --body) {
    }
    return std::stoi(match[1]);
}

std::vector<int> Statuses(const std::string& said) {
    std::vector<int> statuses;
    const std::regex status(R"(HTTP/1\.[01] (\d{3}) )");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), status);
         it != std::sregex_iterator(); ++it) {
        statuses.push_back(std::stoi((*it)[1]));
    }
    return statuses;
}

// Kilobytes of a /proc/PID/status line: VmRSS now, VmHWM the peak so far.
long ProcessKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

std::string Get(const std::string& path, const std::string& headers = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: harbour\r\n" + headers + "\r\n";
}

std::string PostOf(const std::string& body, const std::string& headers = {}) {
    return "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nContent-Type: application/json\r\n" +
           headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Headers(int count, std::size_t valueBytes) {
    std::string headers;
    for (int i = 0; i < count; ++i) {
        headers += "X-Pad-" + std::to_string(i) + ": " + std::string(valueBytes, 'a') + "\r\n";
    }
    return headers;
}

class HarbourHostileTest : public ::testing::Test {
protected:
    std::string Database() { return "sqlite:" + (scratch_.path() / "souls.db").string(); }
    test::ScratchFolder scratch_;
};

TEST_F(HarbourHostileTest, HostileRequestsAreAnsweredWithinBoundedMemory) {
    test::HarbourProcess harbour(scratch_.path(), Database(), {"--allow-origin", kPage});
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    const std::string closing = "Connection: close\r\n";
    const std::string fromPage = std::string("Origin: ") + kPage + "\r\n";
    const std::string post = test::PostBody(PlayerId(1), {BoatSoul(1000)});
    const std::string post2 = test::PostBody(PlayerId(2), {BoatSoul(5000)});
    const std::string post3 = test::PostBody(PlayerId(3), {BoatSoul(9000)});
    const std::string post4 = test::PostBody(PlayerId(4), {BoatSoul(13000)});
    // A post that must never be kept: it only gets in by riding inside another request.
    const std::string smuggled = PostOf(test::PostBody(PlayerId(9), {BoatSoul(2000)}), closing);
    std::string chunked =
        "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 256; ++i) {
        chunked += "4000\r\n" + std::string(0x4000, ' ') + "\r\n";  // 4 MiB in all
    }
    const std::string chunkedHead =
        "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<int> statuses;
        std::string said = {};  // also in what the harbour said, when not empty
    };
    std::vector<Case> cases = {
        {"a 16 KiB path",
         Get("/v1/souls?from=0&to=1&x=" + std::string(16 * 1024, 'a'), closing),
         {414}},
        {"a first line that never ends", "GET /" + std::string(4 << 20, 'a'), {414}},
        {"a 9,000-byte method",
         std::string(9000, 'G') + " /v1/health HTTP/1.1\r\nHost: h\r\n\r\n",
         {414}},
        {"a 16 KiB header", Get("/v1/health", Headers(1, 16 * 1024)), {431}},
        {"101 headers", Get("/v1/health", Headers(101, 10)), {431}},
        {"4 MiB of headers", Get("/v1/health", Headers(4096, 1024)), {431}},
        {"a body past 64 KiB said in advance", PostOf(std::string(1 << 20, ' ')), {413}},
        {"a chunked body past 64 KiB", chunked, {413}},
        {"a chunk size line that never ends",
         chunkedHead + "1;" + std::string(4 << 20, 'a'),
         {431}},
        {"trailers that never end", chunkedHead + "1\r\na\r\n0\r\n" + Headers(4096, 1024), {431}},
        {"an encoded body", PostOf(post, "Content-Encoding: gzip\r\n"), {415}},
        {"no Host", "GET /v1/health HTTP/1.1\r\n\r\n", {400}},
        {"two Hosts", Get("/v1/health", "Host: other\r\n"), {400}},
        {"HTTP/1.0 with a chunked body and a post behind it",
         "POST /v1/souls HTTP/1.0\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n"
         "\r\n0\r\n\r\n" +
             smuggled,
         {400}},
        {"a post followed by a NUL byte and junk",
         PostOf(post + std::string(1, '\0') + std::string(1000, 'j'), closing),
         {400}},
        {"a forged log line", Get("/v1/%0Aforged%0D", closing), {404}},
        {"the absolute form", Get("http://harbour/v1/health", closing), {200}},
        {"two pipelined posts", PostOf(post) + PostOf(post2, closing), {200, 200}},
        {"a post that asks before its body",
         PostOf(post3, "Expect: 100-continue\r\n" + closing),
         {100, 200}},
        {"an HTTP/1.0 post that asks before its body",
         "POST /v1/souls HTTP/1.0\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
         "Content-Length: " +
             std::to_string(post4.size()) + "\r\n\r\n" + post4,
         {200}},
        {"HEAD and OPTIONS",
         "HEAD /v1/health HTTP/1.1\r\nHost: h\r\n\r\nOPTIONS /v1/souls HTTP/1.1\r\nHost: h\r\n" +
             closing + "\r\n",
         {200, 204}},
        // A page is told why, whatever the refusal.
        {"a page's body past 64 KiB",
         PostOf(std::string(1 << 20, ' '), fromPage),
         {413},
         "Access-Control-Allow-Origin: " + std::string(kPage)},
        {"a page's malformed head",
         "GET /v1/health HTTP/1.1\r\n" + fromPage + "Bad Header\r\n\r\n",
         {400},
         "Access-Control-Allow-Origin: " + std::string(kPage)},
    };
    // A body whose end is in doubt is refused with a close, so the post behind it is never read
    // as a request of its own.
    for (const std::string coding :
         {"gzip", "chunked, gzip", "identity", "xchunked", "chunked, chunked"}) {
        const std::string body = "0\r\n\r\n";
        cases.push_back({"Transfer-Encoding: " + coding + " and a post behind it",
                         "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nTransfer-Encoding: " +
                             coding + "\r\n\r\n" + body + smuggled,
                         {400}});
    }
    const long idleKb = ProcessKb(harbour.pid(), "VmRSS");
    ASSERT_GT(idleKb, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int sock = Connect(harbour.port());
        ASSERT_GE(sock, 0);
        std::thread sender([&] { SendAll(sock, c.bytes); });
        bool timedOut = false;
        const std::string said = ReadToClose(sock, &timedOut);
        shutdown(sock, SHUT_RDWR);
        sender.join();
        close(sock);
        EXPECT_FALSE(timedOut) << "neither answered nor closed";
        EXPECT_EQ(Statuses(said), c.statuses) << said.substr(0, 400);
        EXPECT_NE(said.find(c.said), std::string::npos) << said.substr(0, 400);
        // A few MB above idle at its peak: nothing was read whole or kept.
        if (!kSanitized) {
            EXPECT_LT(ProcessKb(harbour.pid(), "VmHWM"), idleKb + 8 * 1024);
        }
    }
    // The posts were all kept, and the forged line stayed inside its own.
    auto health = httplib::Client("127.0.0.1", harbour.port()).Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, R"({"souls":4,"status":"ok"})");
    harbour.Signal(SIGTERM);
    EXPECT_EQ(harbour.Wait(), 0);
    const std::string log = harbour.Log();
    EXPECT_NE(log.find("GET /v1/\\x0aforged\\x0d 404"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;
}

// Past the per-address cap and past the total cap a new client is answered 503 and closed; a
// connection that goes makes room again. A page is told so as well as any other client.
TEST_F(HarbourHostileTest, ConnectionCapsAnswerAndClose) {
    test::HarbourProcess harbour(
        scratch_.path(), Database(),
        {"--max-connections", "5", "--max-connections-per-address", "2", "--allow-origin", kPage});
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    std::vector<int> held;
    // Held open, each through one answered request so the harbour has surely counted it.
    auto hold = [&](const char* source) {
        const int sock = Connect(harbour.port(), source);
        SendAll(sock, Get("/v1/health", std::string("Origin: ") + kPage + "\r\n"));
        held.push_back(sock);
        std::string head;
        const int status = ReadStatus(sock, &head);
        EXPECT_NE(head.find(std::string("Access-Control-Allow-Origin: ") + kPage),
                  std::string::npos)
            << head;
        return status;
    };
    const struct {
        const char* source;
        int status;  // of a request on the new connection; 503 comes with a close
    } steps[] = {
        {"127.0.0.2", 200}, {"127.0.0.2", 200}, {"127.0.0.2", 503},  // the address's cap
        {"127.0.1.3", 200}, {"127.0.1.3", 200}, {"127.1.0.4", 200},  // five in all
        {"127.1.0.5", 503},                                          // the total cap
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.source);
        EXPECT_EQ(hold(step.source), step.status);
        if (step.status == 503) {
            bool timedOut = false;
            ReadToClose(held.back(), &timedOut);
            EXPECT_FALSE(timedOut) << "not closed";
            close(held.back());
            held.pop_back();
        }
    }
    // One of 127.0.0.2's goes: that address and the harbour have room for one more.
    close(held.front());
    held.erase(held.begin());
    int status = 0;
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
        const int sock = Connect(harbour.port(), "127.0.0.2");
        SendAll(sock, Get("/v1/health", "Connection: close\r\n"));
        status = ReadStatus(sock);
        close(sock);
        if (status != 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(status, 200);
    for (const int sock : held) {
        close(sock);
    }
}

// A thousand idle kept-alive connections and a hundred clients stuck in their heads hold no
// worker: a post and a fetch are answered beside them; a head trickled in slower than the
// deadline is cut off without an answer.
TEST_F(HarbourHostileTest, IdleAndSlowClientsHoldNothingBack) {
    test::HarbourProcess harbour(scratch_.path(), Database(),
                                 {"--header-timeout", "2", "--idle-timeout", "600",
                                  "--max-connections-per-address", "5000"});
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    std::vector<int> open;
    for (int i = 0; i < 1000; ++i) {
        const int sock = Connect(harbour.port());
        ASSERT_GE(sock, 0);
        SendAll(sock, Get("/v1/health"));
        ASSERT_EQ(ReadStatus(sock), 200);
        open.push_back(sock);
    }
    for (int i = 0; i < 100; ++i) {
        const int sock = Connect(harbour.port());
        ASSERT_GE(sock, 0);
        SendAll(sock, "POST /v1/souls HTTP/1.1\r\nHost: harbour\r\nContent-Le");
        open.push_back(sock);
    }
    httplib::Client client("127.0.0.1", harbour.port());
    client.set_read_timeout(std::chrono::seconds(20));
    auto posted =
        client.Post("/v1/souls", test::PostBody(PlayerId(1), {BoatSoul(700)}), "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto fetched = client.Get("/v1/souls?from=0&to=1000&player=" + PlayerId(2));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(test::SoulsFromJson(fetched->body), std::vector<seas::Soul>{BoatSoul(700)});

    // A byte every 100 ms, bounded so that a harbour that never cuts it off fails, not hangs.
    const int trickler = Connect(harbour.port());
    const std::string head = Get("/v1/health", Headers(20, 40));
    std::size_t sent = 0;
    for (; sent < head.size(); ++sent) {
        if (send(trickler, &head[sent], 1, MSG_NOSIGNAL) != 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    bool timedOut = false;
    const std::string said = ReadToClose(trickler, &timedOut);
    close(trickler);
    EXPECT_LT(sent, head.size()) << "the whole head went in";
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(Statuses(said), std::vector<int>{});
    for (const int sock : open) {
        close(sock);
    }
}

// A full sea: 10,000 souls, what a whole-sea fetch answers at most.
void FillTheSea(const std::string& database) {
    auto store = harbour::OpenStore(database);
    for (int post = 0; post < 100; ++post) {
        seas::Post souls{PlayerId(1000 + post), {}};
        for (int i = 0; i < 100; ++i) {
            souls.souls.push_back(BoatSoul(seas::kStretchWidth * (post * 100.0 + i) + 1));
        }
        store->Add(souls);
    }
}

const std::string kWholeSea = "/v1/souls?from=0&to=1e12";

// Many kept-alive connections from a few addresses asking for the whole sea, read or never read:
// another client is served all the while (its requests are never refused), an address is told the
// harbour is busy rather than that the database is down, and one that reads nothing costs memory
// within bounds.
TEST_F(HarbourHostileTest, AFewGreedyAddressesLeaveRoomForOthers) {
    FillTheSea(Database());
    test::HarbourProcess harbour(scratch_.path(), Database(),
                                 {"--max-connections-per-address", "1000"});
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    const long idleKb = ProcessKb(harbour.pid(), "VmRSS");
    const struct {
        const char* name;
        int addresses;
        int perConnection;  // pipelined whole-sea fetches
        bool reads;
    } cases[] = {
        {"2 addresses reading", 2, 3, true},
        {"4 addresses reading", 4, 3, true},
        {"2 addresses never reading", 2, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int>> socks(static_cast<std::size_t>(c.addresses));
        for (int a = 0; a < c.addresses; ++a) {
            const std::string source = "127.0.2." + std::to_string(a + 1);
            for (int i = 0; i < 64; ++i) {
                const int sock = Connect(harbour.port(), source.c_str());
                ASSERT_GE(sock, 0);
                std::string asks;
                for (int n = 1; n <= c.perConnection; ++n) {
                    asks += Get(kWholeSea, n == c.perConnection ? "Connection: close\r\n" : "");
                }
                SendAll(sock, asks);
                socks[static_cast<std::size_t>(a)].push_back(sock);
            }
        }
        std::vector<std::string> said(socks.size());
        std::vector<std::thread> readers;
        if (c.reads) {
            for (std::size_t a = 0; a < socks.size(); ++a) {
                readers.emplace_back([&, a] {
                    for (const int sock : socks[a]) {
                        said[a] += ReadToClose(sock);
                    }
                });
            }
        }
        httplib::Client other("127.0.0.1", harbour.port());
        other.set_read_timeout(std::chrono::seconds(20));
        // No ASSERT before the readers are joined: a thread left running would end the program.
        for (int i = 0; i < 10; ++i) {
            for (const std::string& path : {kWholeSea, std::string("/v1/health")}) {
                auto result = other.Get(path);
                EXPECT_EQ(result ? result->status : -1, 200)
                    << path << ": " << (result ? result->body : httplib::to_string(result.error()));
            }
        }
        if (!kSanitized) {
            EXPECT_LT(ProcessKb(harbour.pid(), "VmHWM"), idleKb + 100 * 1024);
        }
        for (auto& reader : readers) {
            reader.join();
        }
        for (const std::string& text : said) {
            EXPECT_EQ(text.find("not answering"), std::string::npos) << text.substr(0, 400);
        }
        for (const auto& fromAddress : socks) {
            for (const int sock : fromAddress) {
                close(sock);
            }
        }
    }
}

// Another program holds the database's write lock: fetches and health are answered while the
// posts still wait on it, and every post is answered.
TEST_F(HarbourHostileTest, AWriteLockHeldElsewhereHoldsBackPostsOnly) {
    test::HarbourProcess harbour(scratch_.path(), Database(),
                                 {"--address-souls-per-minute", "100000"});
    ASSERT_GT(harbour.port(), 0) << harbour.Log();
    const std::string path = Database().substr(7);
    FILE* holder = popen(("sqlite3 '" + path + "' > /dev/null").c_str(), "w");
    ASSERT_NE(holder, nullptr);
    const auto held = scratch_.path() / "held";
    fputs(
        (".timeout 20000\nBEGIN IMMEDIATE; INSERT INTO souls (stretch, x, y, type, value, player) "
         "VALUES (0, 1, 400, 0, 1, 'elsewhere');\n.shell touch '" +
         held.string() + "'\n")
            .c_str(),
        holder);
    fflush(holder);
    for (int i = 0; i < 2000 && !std::filesystem::exists(held); ++i) {  // a 20 s guard
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(held));
    std::vector<int> posts;
    for (int i = 0; i < 16; ++i) {  // from 16 addresses: one alone may queue only a few
        const int sock = Connect(harbour.port(), ("127.0.3." + std::to_string(i + 1)).c_str());
        ASSERT_GE(sock, 0);
        SendAll(sock, PostOf(test::PostBody(PlayerId(i + 1), {BoatSoul(300.0 * (i + 1))})));
        posts.push_back(sock);
    }
    const int reader = Connect(harbour.port());
    SendAll(reader, Get(kWholeSea) + Get("/v1/health", "Connection: close\r\n"));
    const std::vector<int> read = Statuses(ReadToClose(reader));
    close(reader);
    // Read while no post has been answered yet: the reads waited behind none of them.
    std::vector<pollfd> waiting;
    for (const int sock : posts) {
        waiting.push_back({sock, POLLIN, 0});
    }
    const int answeredPosts = poll(waiting.data(), waiting.size(), 0);
    EXPECT_EQ(read, std::vector<int>({200, 200}));
    EXPECT_EQ(answeredPosts, 0) << harbour.Log();
    for (const int sock : posts) {
        EXPECT_EQ(ReadStatus(sock), 503);
        close(sock);
    }
    fputs("ROLLBACK;\n", holder);
    pclose(holder);
    auto posted =
        httplib::Client("127.0.0.1", harbour.port())
            .Post("/v1/souls", test::PostBody(PlayerId(99), {BoatSoul(900)}), "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
}

// A stop right after many clients sent their posts: each post that arrived is answered (kept, or
// refused as busy), on a kept-alive connection and on one the harbour had not yet taken alike.
TEST_F(HarbourHostileTest, EveryArrivedRequestIsAnsweredOnAStop) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const auto folder = scratch_.path() / std::to_string(sig);
        std::filesystem::create_directories(folder);
        test::HarbourProcess harbour(
            folder, "sqlite:" + (folder / "souls.db").string(),
            {"--max-connections-per-address", "1000", "--address-souls-per-minute", "100000"});
        ASSERT_GT(harbour.port(), 0) << harbour.Log();
        std::vector<int> socks;
        for (int i = 0; i < 200; ++i) {
            const int sock = Connect(harbour.port());
            ASSERT_GE(sock, 0);
            if (i % 4 != 0) {  // kept alive through an answered request; the others are new
                SendAll(sock, Get("/v1/health"));
                ASSERT_EQ(ReadStatus(sock), 200);
            }
            socks.push_back(sock);
        }
        for (std::size_t i = 0; i < socks.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            SendAll(socks[i], PostOf(test::PostBody(PlayerId(n), {BoatSoul(300.0 * n)})));
        }
        harbour.Signal(sig);
        std::map<int, int> answered;  // by status; 0: none
        for (const int sock : socks) {
            ++answered[ReadStatus(sock)];
            close(sock);
        }
        EXPECT_EQ(harbour.Wait(), 0);
        EXPECT_EQ(answered[0], 0) << harbour.Log();
        EXPECT_EQ(answered[200] + answered[503], 200) << harbour.Log();
    }
}

// A database address it cannot use: the harbour says what is wrong, and never its password.
TEST_F(HarbourHostileTest, APasswordIsNeverPrinted) {
    const std::string log = (scratch_.path() / "said.log").string();
    for (const std::string url : {"postgresql://harbour:SECRET@[127.0.0.1/rowcraft",
                                  "postgresql://harbour:SECRET@127.0.0.1:1/rowcraft",
                                  "postgresql://127.0.0.1:1/rowcraft?password=SECRET&host=[",
                                  "postgresq://harbour:SECRET@127.0.0.1/rowcraft"}) {
        SCOPED_TRACE(url);
        EXPECT_NE(test::RunToEnd({test::HarbourExecutable().string(), "--listen", "127.0.0.1:0",
                                  "--database", url},
                                 log),
                  0);
        std::ifstream file(log);
        const std::string said((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(said.find("rowcraft-harbour: "), std::string::npos) << said;
        EXPECT_EQ(said.find("SECRET"), std::string::npos) << said;
    }
}

// Nobody reads the harbour's standard error: its pipe fills, yet requests are answered and a
// SIGTERM ends it the usual way.
TEST_F(HarbourHostileTest, AStalledLogBlocksNothing) {
    const auto fifo = scratch_.path() / "stderr.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t pid = test::Spawn(
        {test::HarbourExecutable().string(), "--listen", "127.0.0.1:0", "--database", Database()},
        {.workDir = scratch_.path(),
         .stdinPath = "/dev/null",
         .stdoutPath = "/dev/null",
         .stderrPath = fifo.string()});
    ASSERT_GT(pid, 0);
    // Its first line says where it listens; after that the pipe is never read again.
    std::string said;
    int port = 0;
    for (int i = 0; i < 2000 && port == 0; ++i) {
        char buffer[256];
        const ssize_t got = read(reader, buffer, sizeof buffer);
        if (got > 0) {
            said.append(buffer, static_cast<std::size_t>(got));
            port = test::ListeningPort(said);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_GT(port, 0) << said;
    // Long paths fill the pipe's 64 KiB in a few dozen lines; many times that are answered.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(20));
    int answered = 0;
    for (int i = 0; i < 2000; ++i) {
        auto result = client.Get("/v1/" + std::string(4000, 'x'));
        answered += result && result->status == 404 ? 1 : 0;
    }
    EXPECT_EQ(answered, 2000);
    kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {  // a 10 s guard against a hang
        ended = waitpid(pid, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(reader);
    EXPECT_EQ(ended, pid) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
