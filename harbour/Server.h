// The harbour's HTTP side: reads and checks requests, keeps the rate limits, and answers from the
// store. Plain HTTP; a reverse proxy in front speaks HTTPS.
//
// One event loop, run by a few threads, holds every connection: an idle or slow client costs a
// small buffer and no thread. The store blocks, so its calls run on a small pool of their own and
// their answers go back to the loop; a full pool answers 503 at once.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "harbour/Cors.h"
#include "harbour/Log.h"
#include "harbour/RateLimit.h"
#include "harbour/Store.h"
#include "seas/Rules.h"

namespace harbour {

struct ServerConfig {
    std::size_t ioThreads = 2;  // threads that run the event loop
    // Store calls at once: a quarter of them (at least one) for posts, the rest for fetches and
    // health, so that a fetch never waits behind posts waiting on the database's write lock.
    std::size_t storeThreads = 8;
    std::size_t storeQueue = 64;  // store calls of each kind waiting for a thread; past that 503
    // Of those, what one address may have waiting, and the bytes of answers it has not taken
    // yet: past either its requests are answered 503 at once, so that an address that asks for
    // much and reads nothing holds neither the threads nor the memory.
    std::size_t storeQueuePerAddress = 8;
    std::size_t unsentBytesPerAddress = std::size_t{8} << 20;
    // A client has this long for a request's head from its first byte (from its connection for
    // the first request), and as long again for the body.
    std::chrono::milliseconds headerTimeout{5000};
    // A kept-alive connection with no request is closed after this.
    std::chrono::milliseconds idleTimeout{10000};
    std::chrono::milliseconds writeTimeout{10000};
    // Past either cap a new connection is answered 503 and closed.
    std::size_t maxConnections = 10000;
    std::size_t maxConnectionsPerAddress = 64;
    // Behind a reverse proxy every request comes from the proxy; with this the address limit
    // counts the client the proxy names last in X-Forwarded-For, and the per-address connection
    // cap is left to the proxy.
    bool trustForwardedFor = false;
    // Which pages of other origins get answers they may read.
    Cors cors;
    std::size_t playerSoulsPerMinute = seas::kPlayerSoulsPerMinute;
    std::size_t addressSoulsPerMinute = seas::kAddressSoulsPerMinute;
    std::size_t rateLimitEntries = 30'000;  // names each rate-limit table keeps (~200 bytes each)
    // `/noop`: answered by the same loop and pool without the store or the limits. Only the load
    // bench sets it, to show what the HTTP side alone can carry; the program has no option for it.
    bool noOpRoute = false;
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    LogLine log;  // one line a request; none when empty
};

class Server {
public:
    Server(Store& store, ServerConfig config = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port bound (the one asked for, or a free one when 0), or -1 when it cannot be bound.
    int Bind(const std::string& host, int port);
    // Serves until Stop; returns once the requests in flight are answered.
    void Serve();
    // Safe from any thread, before or during Serve. Idle connections are closed at once; one in
    // the middle of a request is answered first.
    void Stop();

    class Core;

private:
    std::unique_ptr<Core> core_;
};

}  // namespace harbour
