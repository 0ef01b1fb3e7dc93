// rowcraft-harbour: the shared seas' server. Stops on SIGTERM or SIGINT once the requests in
// flight are answered.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "harbour/Log.h"
#include "harbour/Options.h"
#include "harbour/Server.h"
#include "harbour/Store.h"

#ifndef ROWCRAFT_VERSION
#define ROWCRAFT_VERSION "unknown"
#endif

namespace {

// The requests in flight are answered within this after a stop; the log gets a little more to
// drain, and the whole stop stays under two seconds even when nobody reads the log.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);
constexpr auto kLogGrace = std::chrono::milliseconds(300);

// Each connection is a file descriptor; the soft limit is often far below what is allowed.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Ends the process without waiting for a log writer stuck on a sink nobody reads.
[[noreturn]] void Leave(harbour::Log& log, int code) {
    log.Close(kLogGrace);
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace harbour;
    const OptionsReading reading = ReadOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!reading.options) {
        std::cerr << "rowcraft-harbour: " << reading.error << "\n" << Usage();
        return 2;
    }
    const Options& options = *reading.options;
    if (options.help) {
        std::cout << Usage();
        return 0;
    }
    if (options.version) {
        std::cout << "rowcraft-harbour " ROWCRAFT_VERSION "\n";
        return 0;
    }

    // The signals are taken by a thread of their own; every other thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    // Everything from here on is logged through the log's own thread.
    Log log(STDERR_FILENO);
    const LogLine logLine = log.Sink();

    // The store: its database's notices go to the log, one line each.
    std::unique_ptr<Store> store;
    try {
        store = OpenStore(options.database, logLine);
    } catch (const StoreError& e) {
        logLine(std::string("rowcraft-harbour: ") + e.what());
        Leave(log, 1);
    }

    ServerConfig config;
    config.trustForwardedFor = options.trustForwardedFor;
    config.playerSoulsPerMinute = options.playerSoulsPerMinute;
    config.addressSoulsPerMinute = options.addressSoulsPerMinute;
    config.maxConnections = options.maxConnections;
    config.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    config.headerTimeout = options.headerTimeout;
    config.idleTimeout = options.idleTimeout;
    config.cors = Cors(options.allowOrigins);
    config.log = logLine;
    Server server(*store, config);
    const int port = server.Bind(options.host, options.port);
    if (port < 0) {
        logLine("rowcraft-harbour: cannot listen on " + options.host + ":" +
                std::to_string(options.port));
        Leave(log, 1);
    }
    logLine("rowcraft-harbour: listening on " + options.host + ":" + std::to_string(port));

    std::mutex mutex;
    std::condition_variable done;
    bool served = false;
    std::thread waiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        {
            std::lock_guard lock(mutex);
            if (served) {
                return;
            }
        }
        logLine("rowcraft-harbour: stopping");
        server.Stop();
        // A client that trickles its request in a byte at a time could hold the stop up for
        // ever; past the grace the harbour goes without it. Its request was never committed, and
        // each commit is whole, so the database is left intact.
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, kStopGrace, [&] { return served; })) {
            logLine("rowcraft-harbour: stopped, cutting off the clients still sending");
            Leave(log, 0);
        }
    });
    server.Serve();
    {
        std::lock_guard lock(mutex);
        served = true;
    }
    done.notify_all();
    // Served to the end without a signal (the socket failed): the waiter is woken by one of ours.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    store.reset();
    logLine("rowcraft-harbour: stopped");
    Leave(log, 0);
}
