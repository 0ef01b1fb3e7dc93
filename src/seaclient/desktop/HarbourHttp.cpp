/*
 * Carries one HTTP request to its end on the calling thread, driving libcurl in short steps so
 * that the stop flag is read between them. The callbacks and the loop share one Transfer on the
 * stack, which holds the bytes so far and why they ended. Afterwards the outcome is sorted in a
 * fixed order: stopped, too long, failed, and only then a status and body. An HTTP error such as
 * 404 therefore comes back as an answer, not as a failure. HttpCall wraps the same function, so
 * its first poll blocks for the whole exchange.
 */
#include "seaclient/HarbourHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace seaclient {

namespace {

// libcurl's global set-up is not safe to race; done once, on first use.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::size_t cap = 0;
    bool cutOff = false;
    bool givenUp = false;
};

std::size_t TakeBytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // The cap itself is allowed: with a cap of 100 and 90 bytes held, 10 more fit and 11 cut the
    // answer off. The flag lets HttpExchange tell this from other write errors.
    if (transfer->body.size() + bytes > transfer->cap) {
        transfer->cutOff = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->givenUp ? 1 : 0;
}

// CURL and CURLM are both void to the compiler: a deleter each.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpAnswer HttpExchange(const std::string& method, const std::string& url, const std::string& body,
                        const HttpLimits& limits, const std::atomic<bool>& stop) {
    InitCurlOnce();
    HttpAnswer answer;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!curl || !multi) {
        answer.failure = "no memory for the transfer";
        return answer;
    }
    Transfer transfer;
    transfer.cap = limits.maxAnswerBytes;
    // libcurl keeps only the pointer to this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // a thread of its own: no alarms
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    // This ends a transfer early when the answer's length is announced; TakeBytes counts the bytes
    // that really come, for answers that announce none.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.maxAnswerBytes));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect is not followed: its 3xx status goes back to the caller like any other.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, TakeBytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Without this libcurl does not call Progress at all.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "rowcraft");
    if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The body is not copied either; the caller's string outlives the exchange because this
        // function does not return before it ends. The explicit size spares libcurl from looking
        // for a terminating zero.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    // Driven in short steps, so that a quit is seen within one of them whatever the peer does.
    curl_multi_add_handle(multi.get(), handle);
    int running = 1;
    std::optional<std::chrono::steady_clock::time_point> stopSeen;
    while (running > 0) {
        if (stop.load()) {
            const auto now = std::chrono::steady_clock::now();
            // Keeps the first moment the stop was seen, so the grace runs from there and does not
            // start afresh at each step.
            stopSeen = stopSeen.value_or(now);
            curl_off_t sent = 0;
            curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
            // Only a post that has gone out whole earns the grace. With a body of 300 bytes, 120
            // sent means giving up now, and 300 sent means waiting up to answerGraceMs.
            const bool awaitsAnswer =
                method == "POST" && !body.empty() && sent >= static_cast<curl_off_t>(body.size());
            if (!awaitsAnswer ||
                now - *stopSeen >= std::chrono::milliseconds(limits.answerGraceMs)) {
                transfer.givenUp = true;
                break;
            }
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        if (running > 0) {
            // Sleeps until the sockets have something to do, 50 ms at most, which bounds how late
            // a stop is noticed.
            curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
        }
    }
    // Stands when the loop ends with no finished message, as when curl_multi_perform fails, so
    // that case is reported as a failure and not as an answer.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    bool ended = false;
    int left = 0;
    // Read before the handle is removed, since removing it discards its message.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            ended = true;
        }
    }
    curl_multi_remove_handle(multi.get(), handle);
    // An answer that came in whole is read, stop or not: dropping it would send its souls again.
    if (!ended && stop.load()) {
        answer.stopped = true;
        answer.failure = "stopped: the game is ending";
        return answer;
    }
    if (transfer.cutOff || result == CURLE_FILESIZE_EXCEEDED) {
        answer.failure = "the answer was longer than " + std::to_string(limits.maxAnswerBytes) +
                         " bytes and was dropped";
        return answer;
    }
    if (result != CURLE_OK) {
        answer.failure = curl_easy_strerror(result);
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK) {
        // Held to between 0 and an hour: a harbour asking for 86400 seconds gets 3600.
        answer.retryAfterSeconds = static_cast<long>(std::clamp<curl_off_t>(retryAfter, 0, 3600));
    }
    answer.status = static_cast<int>(status);
    answer.body = std::move(transfer.body);
    return answer;
}

// The thread that polls may wait: the first poll is the whole exchange.
struct HttpCall::Transfer {
    // Copies, because the poll may come after the constructor's arguments are gone. Inside
    // HttpCall the name Transfer means this struct, not the one the callbacks use.
    std::string method;
    std::string url;
    std::string body;
    HttpLimits limits;
    std::atomic<bool> stop{false};
    bool answered = false;
};

HttpCall::HttpCall(const std::string& method, const std::string& url, const std::string& body,
                   const HttpLimits& limits)
    : transfer_(new Transfer{method, url, body, limits}) {}

// Defined here, where Transfer is complete, as unique_ptr needs to delete it.
HttpCall::~HttpCall() = default;

std::optional<HttpAnswer> HttpCall::Poll() {
    if (transfer_->answered) {
        return std::nullopt;
    }
    // Set before the exchange, so later polls give nullopt and the request is not sent twice.
    transfer_->answered = true;
    return HttpExchange(transfer_->method, transfer_->url, transfer_->body, transfer_->limits,
                        transfer_->stop);
}

}  // namespace seaclient
