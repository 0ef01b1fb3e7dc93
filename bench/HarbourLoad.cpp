// rowcraft-harbour-load: simulated players posting souls and fetching the sea ahead of them,
// against a harbour this program starts itself on loopback, over SQLite or a PostgreSQL server
// of its own. Prints souls per second and the p50/p99 latency of posts and fetches.
// Usage: rowcraft-harbour-load [--backend sqlite|postgres] [--seconds N] [--clients N]
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <random>
#include <thread>

#include "HarbourSupport.h"

namespace {

constexpr int kSoulsPerPost = 10;         // a save's worth of lost boats
constexpr double kSeaLength = 2e7;        // pixels of x the simulated players spread over
constexpr double kFetchSpan = 20000;      // the sea ahead a player fetches
constexpr long kMaxRequests = 2'000'000;  // a bound besides the time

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

}  // namespace

int main(int argc, char** argv) {
    std::string backend = "sqlite";
    int seconds = 30;
    int clients = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string word = argv[i];
        if (word == "--backend") {
            backend = argv[i + 1];
        } else if (word == "--seconds") {
            seconds = std::clamp(std::atoi(argv[i + 1]), 1, 300);
        } else if (word == "--clients") {
            clients = std::clamp(std::atoi(argv[i + 1]), 1, 64);
        }
    }
    if (backend != "sqlite" && backend != "postgres") {
        std::cerr << "usage: rowcraft-harbour-load [--backend sqlite|postgres] [--seconds N]"
                     " [--clients N]\n";
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    test::ScratchFolder scratch({.prefix = "rowcraft-harbour-load"});
    std::string why;
    const std::string url =
        test::FreshDatabase(backend == "sqlite" ? test::Backend::kSqlite : test::Backend::kPostgres,
                            scratch, "harbour_load", why);
    if (url.empty()) {
        std::cerr << "no database: " << why << "\n";
        return 1;
    }
    // Each simulated player comes through the proxy with an address of its own, as players on
    // the internet would; the harbour's limits then hold each of them, not the bench.
    test::HarbourProcess harbour(scratch.path(), url, {"--trust-forwarded-for"});
    if (harbour.port() <= 0) {
        std::cerr << "the harbour did not start:\n" << harbour.Log();
        return 1;
    }

    std::atomic<long> requests{0};
    std::atomic<long> nextPlayer{1};
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    std::vector<Samples> samples(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Samples& mine = samples[c];
            std::mt19937_64 random(c + 1);
            std::uniform_real_distribution<double> where(0, kSeaLength);
            std::uniform_real_distribution<double> depth(260, 590);
            httplib::Client client("127.0.0.1", harbour.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(std::chrono::seconds(20));
            while (std::chrono::steady_clock::now() < deadline && ++requests < kMaxRequests) {
                const long player = nextPlayer++;
                const double home = where(random);
                std::vector<harbour::Soul> souls;
                for (int i = 0; i < kSoulsPerPost; ++i) {
                    souls.push_back(test::BoatSoul(home + 300.0 * i, depth(random), i % 2));
                }
                const httplib::Headers headers = {
                    {"X-Forwarded-For", "10." + std::to_string((player >> 16) & 255) + "." +
                                            std::to_string((player >> 8) & 255) + "." +
                                            std::to_string(player & 255)}};
                auto t0 = std::chrono::steady_clock::now();
                auto posted = client.Post("/v1/souls", headers,
                                          test::PostBody(test::PlayerId(int(player)), souls),
                                          "application/json");
                auto t1 = std::chrono::steady_clock::now();
                if (posted && posted->status == 200) {
                    mine.souls += kSoulsPerPost;
                    mine.postMs.push_back(
                        std::chrono::duration<double, std::milli>(t1 - t0).count());
                } else {
                    ++mine.failures;
                }
                const double from = where(random);
                auto fetched = client.Get("/v1/souls?from=" + std::to_string(from) +
                                          "&to=" + std::to_string(from + kFetchSpan) +
                                          "&limit=1000&player=" + test::PlayerId(int(player)));
                auto t2 = std::chrono::steady_clock::now();
                if (fetched && fetched->status == 200) {
                    mine.fetchMs.push_back(
                        std::chrono::duration<double, std::milli>(t2 - t1).count());
                } else {
                    ++mine.failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    harbour.Signal(SIGTERM);
    const auto exitCode = harbour.Wait();

    Samples all;
    for (auto& s : samples) {
        all.postMs.insert(all.postMs.end(), s.postMs.begin(), s.postMs.end());
        all.fetchMs.insert(all.fetchMs.end(), s.fetchMs.begin(), s.fetchMs.end());
        all.souls += s.souls;
        all.failures += s.failures;
    }
    std::printf("backend %s, %d clients, %.1f s\n", backend.c_str(), clients, elapsed);
    std::printf("souls accepted   %ld (%.0f souls/s, %.0f posts/s)\n", all.souls,
                all.souls / elapsed, all.postMs.size() / elapsed);
    std::printf("fetches          %zu (%.0f fetches/s)\n", all.fetchMs.size(),
                all.fetchMs.size() / elapsed);
    std::printf("post  latency    p50 %.2f ms  p99 %.2f ms\n", Percentile(all.postMs, 0.50),
                Percentile(all.postMs, 0.99));
    std::printf("fetch latency    p50 %.2f ms  p99 %.2f ms\n", Percentile(all.fetchMs, 0.50),
                Percentile(all.fetchMs, 0.99));
    std::printf("failures         %ld; harbour exit %d\n", all.failures, exitCode.value_or(-1));
    return all.failures == 0 && exitCode == 0 ? 0 : 1;
}
