// The game's side of the shared seas, on a thread of its own: lost souls go into the outbox and
// out to the harbour; other players' souls for the stretch the boat sails into come back into
// the cache and a queue. The game thread only ever hands over and takes from mutex-guarded
// lists: nothing here holds up a frame, the start-up or a quit. A web page has no such thread:
// there the game thread moves the client along with Pump, one polled exchange at a time
// (HarbourClientWeb.cpp; the thread is in HarbourClientThread.cpp).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "records/SaveText.h"
#include "seaclient/HarbourAnswer.h"
#include "seaclient/HarbourHttp.h"

namespace seaclient {

struct HarbourOptions {
    std::string url;  // http://host:port or https://..., no trailing path needed
    std::string idPath;
    std::string outboxPath;
    std::string cachePath;
    HttpLimits limits;
    // Retries after a failure wait this long, doubling up to the cap; a success starts over.
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds lastRetry{std::chrono::minutes(5)};
    // Souls are fetched a stretch of this many pixels of x at a time, the boat's and the next.
    double stretch = 16384.0;
    // Souls posted a minute, at most: the harbour's limit for one player. A post carries no more,
    // and the next waits until the souls sent are within it.
    std::size_t soulsPerMinute = seas::kPlayerSoulsPerMinute;
    // The cache and the outbox hold what was there when the client started (read on its thread).
    std::vector<ItemRow> cachedSouls;  // as in the cache: type plus the shared offset
    bool cacheMayWrite = true;         // false when this run held the cache file back
};

// What happened, for the log: the game thread takes these notes with the souls.
struct HarbourNews {
    std::vector<ItemRow> souls;      // new shared souls (type 0 or 1, age 0)
    std::vector<std::string> notes;  // one line each
};

class HarbourClient {
public:
    explicit HarbourClient(HarbourOptions options);
    // Stops the thread (see Stop).
    ~HarbourClient();
    HarbourClient(const HarbourClient&) = delete;
    HarbourClient& operator=(const HarbourClient&) = delete;

    void Start();
    // Gives up any transfer at once, writes the outbox if it changed, and joins the thread.
    void Stop();

    // Game thread: a lost boat's soul (x, y, type 0 or 1, value at birth).
    void Post(const ItemRow& soul);
    // Game thread: where the boat is, so that the stretch ahead is fetched in time.
    void SailingAt(double x);
    // Game thread: what has arrived since the last call.
    HarbourNews TakeNews();
    // Game thread, once a pass: on a web page, takes an answer that has come in and starts the
    // next exchange that is due; where threads start, the thread does that and this nothing.
    void Pump();

    // Souls still waiting to be confirmed; any thread. None until the client has read the outbox
    // file (on its own thread, after Start): an empty outbox before then would be a guess.
    std::optional<std::size_t> OutboxSize() const;

private:
    void Run();
    void Serve();
    void TakePosted();
    void Sent(std::size_t count, std::optional<long long> accepted);
    std::chrono::milliseconds PaceFor(std::size_t souls) const;
    void Note(const std::string& line);
    void SendSome();
    void FetchAhead();
    void LoadFiles();
    void WriteOutboxAtEnd();
    // What each exchange sends and what its answer does, on every platform.
    std::size_t BatchSize() const;
    std::string BatchBody(std::size_t count) const;
    void OnSendAnswer(std::size_t count, const HttpAnswer& answer);
    std::optional<std::int64_t> StretchToFetch() const;
    std::string FetchUrl(std::int64_t stretch) const;
    bool OnFetchAnswer(std::int64_t stretch, const HttpAnswer& answer);  // false when it failed
    void SaveOutboxIfChanged();
    std::chrono::milliseconds Backoff(int failures) const;
    std::string Url(const std::string& path) const;

    HarbourOptions options_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> boatStretch_{0};

    mutable std::mutex mutex_;  // guards what the two threads share, below
    std::condition_variable wake_;
    std::vector<ItemRow> posted_;
    HarbourNews news_;
    std::size_t outboxSize_ = 0;
    bool outboxRead_ = false;
    bool toldFull_ = false;

    // The client thread's own.
    std::string id_;
    std::vector<ItemRow> outbox_;
    bool outboxChanged_ = false;
    bool outboxMayWrite_ = true;
    bool toldDropped_ = false;
    int sendFailures_ = 0;
    int fetchFailures_ = 0;
    std::chrono::steady_clock::time_point nextSend_{};
    std::chrono::steady_clock::time_point nextFetch_{};
    std::set<std::int64_t> fetched_;
    std::vector<ItemRow> cache_;
    std::set<std::tuple<double, double, std::int32_t>> known_;
    SoulDensity density_;

    // The web's exchange under way, polled once a pass: a post of so many souls, or the fetch
    // of a stretch.
    bool running_ = false;
    std::unique_ptr<HttpCall> call_;
    std::size_t callSouls_ = 0;
    std::optional<std::int64_t> callStretch_;
};

}  // namespace seaclient
