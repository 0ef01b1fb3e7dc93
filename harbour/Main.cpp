// rowcraft-harbour: the shared seas' server. Stops on SIGTERM or SIGINT once the requests in
// flight are answered.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "harbour/Options.h"
#include "harbour/Server.h"
#include "harbour/Store.h"

#ifndef ROWCRAFT_VERSION
#define ROWCRAFT_VERSION "unknown"
#endif

namespace {

// The requests in flight are answered within this after a stop; the read timeout is shorter.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);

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

    std::unique_ptr<Store> store;
    try {
        store = OpenStore(options.database);
    } catch (const StoreError& e) {
        std::cerr << "rowcraft-harbour: " << e.what() << "\n";
        return 1;
    }
    ServerConfig config;
    config.trustForwardedFor = options.trustForwardedFor;
    config.playerSoulsPerMinute = options.playerSoulsPerMinute;
    config.addressSoulsPerMinute = options.addressSoulsPerMinute;
    config.log = &std::cerr;
    Server server(*store, config);
    const int port = server.Bind(options.host, options.port);
    if (port < 0) {
        std::cerr << "rowcraft-harbour: cannot listen on " << options.host << ":" << options.port
                  << "\n";
        return 1;
    }
    std::cerr << "rowcraft-harbour: listening on " << options.host << ":" << port << std::endl;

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
        std::cerr << "rowcraft-harbour: stopping" << std::endl;
        server.Stop();
        // A client that trickles its request in a byte at a time could hold the stop up for
        // ever; past the grace the harbour goes without it. Its request was never committed, and
        // each commit is whole, so the database is left intact.
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, kStopGrace, [&] { return served; })) {
            std::cerr << "rowcraft-harbour: stopped, cutting off the clients still sending"
                      << std::endl;
            std::_Exit(0);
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
    std::cerr << "rowcraft-harbour: stopped" << std::endl;
    return 0;
}
