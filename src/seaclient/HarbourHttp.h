// One HTTP exchange with the harbour, on the caller's thread: the only code that speaks to the
// network. It never waits past its timeouts, gives up at once when told to stop (a post already
// sent waits a moment for its answer, see below), cuts off an answer that grows past its cap, and
// checks certificates on https.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "seas/Rules.h"

namespace seaclient {

struct HttpLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 20000;
    std::size_t maxAnswerBytes = seas::kMaxAnswerBytes;
    // Told to stop once a post has gone out whole, the exchange still waits this long for the
    // answer: the harbour may have kept the souls already, and without its word they would stay
    // in the outbox and be sent again by the next run.
    long answerGraceMs = 500;
};

struct HttpAnswer {
    int status = 0;              // 0: no answer (see `failure`)
    std::string body;            // empty when no answer
    std::string failure;         // why there is no answer: refused, timed out, cut off, stopped...
    bool stopped = false;        // given up because `stop` was set
    long retryAfterSeconds = 0;  // what a Retry-After in seconds asked for; 0 when none
};

// `method` is "GET" or "POST"; a POST sends `body` as JSON.
HttpAnswer HttpExchange(const std::string& method, const std::string& url, const std::string& body,
                        const HttpLimits& limits, const std::atomic<bool>& stop);

// One exchange that its caller polls instead of waiting on. A web page has no thread that may
// wait, so its client starts one and asks each pass whether the answer is in; where threads
// start, the first poll makes the whole exchange at once. Dropping it gives the transfer up.
class HttpCall {
public:
    HttpCall(const std::string& method, const std::string& url, const std::string& body,
             const HttpLimits& limits);
    ~HttpCall();
    HttpCall(const HttpCall&) = delete;
    HttpCall& operator=(const HttpCall&) = delete;

    // The answer once the exchange has ended, given once; nullopt while it goes on.
    std::optional<HttpAnswer> Poll();

private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace seaclient
