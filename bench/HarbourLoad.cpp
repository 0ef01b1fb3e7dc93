// rowcraft-harbour-load: simulated players posting souls and fetching the sea ahead of them, side
// by side against three things in one run: the real harbour (started on loopback), the same
// HTTP server answering a no-op route (what HTTP alone can carry), and the store called directly
// with the same rows (what the database alone can carry). Over SQLite or a PostgreSQL server of
// its own; with kept-alive connections or a new one for every request, with or without a
// thousand idle connections held open; at full speed or paced to the harbour's goal of 1,000
// souls and 1,000 fetches a second. Prints one row per case: rates and p50/p99 latencies.
// Usage: rowcraft-harbour-load [--backend sqlite|postgres] [--seconds N] [--clients N]
//                              [--only TEXT]
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "HarbourSupport.h"
#include "harbour/Server.h"

namespace {

constexpr int kSoulsPerPost = 10;    // a save's worth of lost boats
constexpr int kFetchesPerPost = 10;  // the goal's mix: 100 posts and 1,000 fetches a second
constexpr double kGoalPostsPerSecond = 100;
constexpr double kSeaLength = 2e7;    // pixels of x the simulated players spread over
constexpr double kFetchSpan = 20000;  // the sea ahead a player fetches

enum class Target { kHarbour, kNoOp, kStore };

struct Case {
    std::string name;
    Target target;
    bool keepAlive;
    int idle;    // connections held open, idle, beside the load
    bool paced;  // at the goal's rate, else as fast as the clients go
};

struct Samples {
    std::vector<double> postMs;
    std::vector<double> fetchMs;
    long souls = 0;
    long failures = 0;
};

double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One simulated player's post and the fetches that follow it, through HTTP or the store.
struct Player {
    std::function<bool(const std::string& player, const std::string& address,
                       const std::vector<seas::Soul>&)>
        post;
    std::function<bool(double from, const std::string& player, const std::string& address)> fetch;
};

Player HttpPlayer(int port, bool keepAlive, const std::string& prefix) {
    auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(keepAlive);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(std::chrono::seconds(20));
    Player player;
    player.post = [client, prefix](const std::string& id, const std::string& address,
                                   const std::vector<seas::Soul>& souls) {
        auto result =
            client->Post(prefix.empty() ? "/v1/souls" : prefix, {{"X-Forwarded-For", address}},
                         test::PostBody(id, souls), "application/json");
        return result && result->status == 200;
    };
    // A fetch comes through the proxy as its player's post does: the harbour shares its queue
    // out by the client the proxy names.
    player.fetch = [client, prefix](double from, const std::string& id,
                                    const std::string& address) {
        auto result =
            client->Get((prefix.empty() ? "/v1/souls" : prefix) + "?from=" + std::to_string(from) +
                            "&to=" + std::to_string(from + kFetchSpan) + "&limit=1000&player=" + id,
                        {{"X-Forwarded-For", address}});
        return result && result->status == 200;
    };
    return player;
}

Player StorePlayer(harbour::Store& store) {
    Player player;
    player.post = [&store](const std::string& id, const std::string&,
                           const std::vector<seas::Soul>& souls) {
        store.Add(seas::Post{id, souls});
        return true;
    };
    player.fetch = [&store](double from, const std::string& id, const std::string&) {
        store.Fetch(seas::Query{from, from + kFetchSpan, 1000, id});
        return true;
    };
    return player;
}

// Connections that each asked once and then stay open saying nothing.
std::vector<int> HoldIdle(int port, int count) {
    std::vector<int> held;
    const std::string ask = "GET /v1/health HTTP/1.1\r\nHost: harbour\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        const int sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            send(sock, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) {
            close(sock);
            continue;
        }
        char buffer[512];
        (void)recv(sock, buffer, sizeof buffer, 0);
        held.push_back(sock);
    }
    return held;
}

Samples Drive(const std::function<Player()>& makePlayer, int clients, int seconds, bool paced,
              std::atomic<long>& nextPlayer) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    // Paced: every client starts a post and its fetches on a fixed beat, together the goal.
    const auto beat = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(clients / kGoalPostsPerSecond));
    std::vector<Samples> samples(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Samples& mine = samples[c];
            Player player = makePlayer();
            std::mt19937_64 random(c + 1);
            std::uniform_real_distribution<double> where(0, kSeaLength);
            std::uniform_real_distribution<double> depth(260, 590);
            auto next = start + beat * c / clients;
            while (std::chrono::steady_clock::now() < deadline) {
                if (paced) {
                    std::this_thread::sleep_until(next);
                    next += beat;
                }
                const long n = nextPlayer++;
                const std::string id = test::PlayerId(int(n));
                const std::string address = "10." + std::to_string((n >> 16) & 255) + "." +
                                            std::to_string((n >> 8) & 255) + "." +
                                            std::to_string(n & 255);
                const double home = where(random);
                std::vector<seas::Soul> souls;
                for (int i = 0; i < kSoulsPerPost; ++i) {
                    souls.push_back(test::BoatSoul(home + 300.0 * i, depth(random), i % 2));
                }
                auto t0 = std::chrono::steady_clock::now();
                if (player.post(id, address, souls)) {
                    mine.souls += kSoulsPerPost;
                    mine.postMs.push_back(Ms(std::chrono::steady_clock::now() - t0));
                } else {
                    ++mine.failures;
                }
                for (int f = 0; f < (paced ? kFetchesPerPost : 1); ++f) {
                    t0 = std::chrono::steady_clock::now();
                    if (player.fetch(where(random), id, address)) {
                        mine.fetchMs.push_back(Ms(std::chrono::steady_clock::now() - t0));
                    } else {
                        ++mine.failures;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Samples all;
    for (auto& s : samples) {
        all.postMs.insert(all.postMs.end(), s.postMs.begin(), s.postMs.end());
        all.fetchMs.insert(all.fetchMs.end(), s.fetchMs.begin(), s.fetchMs.end());
        all.souls += s.souls;
        all.failures += s.failures;
    }
    return all;
}

void Print(const std::string& backend, const Case& c, Samples& all, double elapsed) {
    std::printf(
        "| %s | %s | %.0f souls/s (%.0f posts/s) | %.2f / %.2f ms | %.0f fetches/s | "
        "%.2f / %.2f ms | %ld |\n",
        backend.c_str(), c.name.c_str(), all.souls / elapsed, all.postMs.size() / elapsed,
        Percentile(all.postMs, 0.50), Percentile(all.postMs, 0.99), all.fetchMs.size() / elapsed,
        Percentile(all.fetchMs, 0.50), Percentile(all.fetchMs, 0.99), all.failures);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string backend = "sqlite";
    int seconds = 5;
    int clients = 8;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string word = argv[i];
        if (word == "--backend") {
            backend = argv[i + 1];
        } else if (word == "--seconds") {
            seconds = std::clamp(std::atoi(argv[i + 1]), 1, 300);
        } else if (word == "--clients") {
            clients = std::clamp(std::atoi(argv[i + 1]), 1, 64);
        } else if (word == "--only") {
            only = argv[i + 1];
        }
    }
    if (backend != "sqlite" && backend != "postgres") {
        std::cerr << "usage: rowcraft-harbour-load [--backend sqlite|postgres] [--seconds N]"
                     " [--clients N] [--only TEXT]\n";
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::vector<Case> cases = {
        {"harbour, goal pace, kept alive", Target::kHarbour, true, 0, true},
        {"harbour, goal pace, new connection each", Target::kHarbour, false, 0, true},
        {"harbour, goal pace, kept alive, 1,000 idle held", Target::kHarbour, true, 1000, true},
        {"harbour, goal pace, new connection each, 1,000 idle held", Target::kHarbour, false, 1000,
         true},
        {"harbour, full speed, kept alive", Target::kHarbour, true, 0, false},
        {"no-op route, full speed, kept alive", Target::kNoOp, true, 0, false},
        {"store alone, full speed", Target::kStore, true, 0, false},
        {"harbour, full speed, new connection each", Target::kHarbour, false, 0, false},
        {"no-op route, full speed, new connection each", Target::kNoOp, false, 0, false},
    };
    std::printf(
        "| Backend | Case (%d clients, %d s) | Posted | Post p50 / p99 | Fetched | "
        "Fetch p50 / p99 | Failures |\n|---|---|---:|---:|---:|---:|---:|\n",
        clients, seconds);
    std::atomic<long> nextPlayer{1};
    int failed = 0;
    for (const Case& c : cases) {
        if (!only.empty() && c.name.find(only) == std::string::npos) {
            continue;
        }
        test::ScratchFolder scratch({.prefix = "rowcraft-harbour-load"});
        std::string why;
        const std::string url = test::FreshDatabase(
            backend == "sqlite" ? test::Backend::kSqlite : test::Backend::kPostgres, scratch,
            "harbour_load", why);
        if (url.empty()) {
            std::cerr << "no database: " << why << "\n";
            return 1;
        }
        std::unique_ptr<test::HarbourProcess> harbour;
        std::unique_ptr<harbour::Store> store;
        std::unique_ptr<harbour::Server> server;
        std::thread serving;
        int port = 0;
        if (c.target == Target::kHarbour) {
            // Each simulated player comes through the proxy with an address of its own, as
            // players on the internet would; the harbour's limits then hold each of them.
            std::vector<std::string> args = {"--trust-forwarded-for"};
            if (c.idle > 0) {
                args.insert(args.end(), {"--idle-timeout", "600"});
            }
            harbour = std::make_unique<test::HarbourProcess>(scratch.path(), url, args);
            port = harbour->port();
            if (port <= 0) {
                std::cerr << "the harbour did not start:\n" << harbour->Log();
                return 1;
            }
        } else {
            store = harbour::OpenStore(url);
        }
        if (c.target == Target::kNoOp) {
            harbour::ServerConfig config;
            config.noOpRoute = true;
            config.trustForwardedFor = true;
            server = std::make_unique<harbour::Server>(*store, config);
            port = server->Bind("127.0.0.1", 0);
            serving = std::thread([&] { server->Serve(); });
        }
        const std::vector<int> idle = HoldIdle(port, c.idle);
        const auto start = std::chrono::steady_clock::now();
        Samples all = Drive(
            [&] {
                return c.target == Target::kStore
                           ? StorePlayer(*store)
                           : HttpPlayer(port, c.keepAlive,
                                        c.target == Target::kNoOp ? "/noop" : "");
            },
            clients, seconds, c.paced, nextPlayer);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const int sock : idle) {
            close(sock);
        }
        if (harbour) {
            harbour->Signal(SIGTERM);
            if (harbour->Wait() != 0) {
                ++failed;
            }
        }
        if (server) {
            server->Stop();
            serving.join();
        }
        if (int(idle.size()) != c.idle) {
            std::cerr << "held " << idle.size() << " idle connections of " << c.idle << "\n";
        }
        Print(backend, c, all, elapsed);
        failed += all.failures > 0 ? 1 : 0;
    }
    return failed == 0 ? 0 : 1;
}
