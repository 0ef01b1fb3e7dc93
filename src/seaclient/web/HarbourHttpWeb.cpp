// The page's side of the harbour exchange: the browser's fetch, started and then polled once a
// pass, never waited on (a page has no thread that may wait). The browser keeps a harbour of
// another origin from the page unless that harbour allows the page's origin (CORS): such a
// refusal, like no network, comes back as no answer.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "seaclient/HarbourHttp.h"

namespace seaclient {

namespace {

// A Retry-After in seconds among the answer's headers, as the browser lets the page see them
// ("name: value" lines); 0 when there is none.
long RetryAfterSeconds(emscripten_fetch_t* fetch) {
    const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
    std::string headers(length + 1, '\0');
    emscripten_fetch_get_response_headers(fetch, headers.data(), headers.size());
    std::transform(headers.begin(), headers.end(), headers.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view name = "retry-after:";
    std::size_t at = headers.find(name);
    while (at != std::string::npos && at != 0 && headers[at - 1] != '\n') {
        at = headers.find(name, at + 1);
    }
    if (at == std::string::npos) {
        return 0;
    }
    long seconds = 0;
    for (std::size_t i = headers.find_first_not_of(' ', at + name.size());
         i < headers.size() && std::isdigit(static_cast<unsigned char>(headers[i])) != 0; ++i) {
        seconds = std::min(seconds * 10 + (headers[i] - '0'), 3600L);
    }
    return seconds;
}

}  // namespace

// The browser calls back on the page's own thread between passes: it only marks the end.
struct HttpCall::Transfer {
    std::string method;
    std::string body;
    HttpLimits limits;
    emscripten_fetch_t* fetch = nullptr;
    bool ended = false;
    bool answered = false;
};

namespace {

void Ended(emscripten_fetch_t* fetch) {
    *static_cast<bool*>(fetch->userData) = true;
}

}  // namespace

HttpCall::HttpCall(const std::string& method, const std::string& url, const std::string& body,
                   const HttpLimits& limits)
    : transfer_(new Transfer{method, body, limits}) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, transfer_->method.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned>(std::max(limits.totalTimeoutMs, 1L));
    attr.userData = &transfer_->ended;
    attr.onsuccess = Ended;
    attr.onerror = Ended;
    // Only a post has a body, and only it says what the body is.
    static const char* const kJson[] = {"Content-Type", "application/json", nullptr};
    if (method == "POST") {
        attr.requestHeaders = kJson;
        attr.requestData = transfer_->body.data();
        attr.requestDataSize = transfer_->body.size();
    }
    transfer_->fetch = emscripten_fetch(&attr, url.c_str());
    if (transfer_->fetch == nullptr) {
        transfer_->ended = true;
    }
}

HttpCall::~HttpCall() {
    if (transfer_->fetch != nullptr) {
        emscripten_fetch_close(transfer_->fetch);  // gives up a transfer still under way
    }
}

std::optional<HttpAnswer> HttpCall::Poll() {
    Transfer& transfer = *transfer_;
    if (!transfer.ended || transfer.answered) {
        return std::nullopt;
    }
    transfer.answered = true;
    HttpAnswer answer;
    emscripten_fetch_t* fetch = transfer.fetch;
    if (fetch == nullptr || fetch->status == 0) {
        answer.failure =
            "no answer (the harbour cannot be reached, or does not allow this page's "
            "origin, or took too long)";
    } else if (fetch->numBytes > transfer.limits.maxAnswerBytes) {
        answer.failure = "the answer was longer than " +
                         std::to_string(transfer.limits.maxAnswerBytes) + " bytes and was dropped";
    } else {
        answer.status = fetch->status;
        answer.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        answer.retryAfterSeconds = RetryAfterSeconds(fetch);
    }
    if (fetch != nullptr) {
        emscripten_fetch_close(fetch);
        transfer.fetch = nullptr;
    }
    return answer;
}

// Nothing on a page may wait for an exchange: the client polls an HttpCall instead.
HttpAnswer HttpExchange(const std::string&, const std::string&, const std::string&,
                        const HttpLimits&, const std::atomic<bool>& stop) {
    HttpAnswer answer;
    answer.stopped = stop.load();
    answer.failure = answer.stopped ? "stopped" : "a page cannot wait for an answer";
    return answer;
}

}  // namespace seaclient
