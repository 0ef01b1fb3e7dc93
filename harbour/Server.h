// The harbour's HTTP side: reads and checks requests, keeps the rate limits, and answers from the
// store. Plain HTTP; a reverse proxy in front speaks HTTPS.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "harbour/RateLimit.h"
#include "harbour/Store.h"

namespace httplib {
class Server;
}

namespace harbour {

struct ServerConfig {
    std::size_t threads = 8;             // requests served at once
    std::size_t queuedConnections = 64;  // accepted connections waiting for a thread
    // A client slower than this between two reads or writes is cut off.
    std::chrono::milliseconds readTimeout{1000};
    std::chrono::milliseconds writeTimeout{1000};
    int keepAliveSeconds = 1;
    std::size_t keepAliveRequests = 100;
    // Behind a reverse proxy every request comes from the proxy; with this the address limit
    // counts the client the proxy names last in X-Forwarded-For.
    bool trustForwardedFor = false;
    std::size_t playerSoulsPerMinute = 60;
    std::size_t addressSoulsPerMinute = 600;
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    std::ostream* log = nullptr;  // one line a request; none when null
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
    // Safe from any thread, before or during Serve.
    void Stop();

private:
    void Log(const std::string& line);

    Store& store_;
    ServerConfig config_;
    RateLimit limit_;
    std::unique_ptr<httplib::Server> http_;
    std::mutex logMutex_;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace harbour
