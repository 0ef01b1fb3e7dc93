// A small harbour of the tests' own on loopback: it keeps the souls posted to it and answers
// fetches as a real one would, or misbehaves on purpose.
#pragma once
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "seaclient/HarbourAnswer.h"
#include "seas/Rules.h"
#include "world/Item.h"

namespace test {

// Runs an HTTP server on its own thread, so a test can point the client at url() and then look at
// what arrived. Posts and fetches first pass through Misbehave, which counts them and, in some
// moods, answers in the harbour's place; otherwise a post is checked and its souls stored, and a
// fetch returns the stored souls of other players. Handlers and test run on different threads and
// share the lists and counters under mutex_. The constructor returns once the server is running,
// and the destructor releases waiting handlers before stopping it.
class TestHarbour {
public:
    // Silent, Garbage and Huge spoil posts and fetches alike, in Misbehave. Refuses, Stranger and
    // Busy are handled in the post handler alone, so fetches still work in those moods.
    enum class Mood {
        Good,
        Silent,    // takes the connection, reads the request, never answers
        Garbage,   // 200 with text that is no JSON
        Huge,      // 200 with an answer of 100 MB
        Refuses,   // 400 to every post
        Stranger,  // 400 with a page of HTML to every post, as a server that is no harbour
        Busy,      // 429 with Retry-After: 7 to every post
    };
    // The sender is kept beside the row so that a fetch can leave out the asker's own souls.
    struct Soul {
        std::string player;
        records::ItemRow row;
    };

    explicit TestHarbour(Mood mood = Mood::Good) : mood_(mood) {
        server_.Post(
            "/v1/souls", [this](const httplib::Request& request, httplib::Response& response) {
                if (Misbehave(response)) {
                    return;
                }
                {
                    // Noted before the mood is looked at, so batches() also shows posts that are
                    // then turned away. The block ends the lock early, because the hook further
                    // down may call accessors that take the same non-recursive mutex.
                    std::lock_guard<std::mutex> lock(mutex_);
                    batches_.push_back(CountSouls(request.body));
                }
                if (mood_ == Mood::Busy) {
                    response.status = 429;
                    response.set_header("Retry-After", "7");
                    return;
                }
                if (mood_ == Mood::Stranger) {
                    response.status = 400;
                    response.set_content("<html><body>400 Bad Request</body></html>", "text/html");
                    return;
                }
                if (mood_ == Mood::Refuses) {
                    response.status = 400;
                    response.set_content("{\"error\":\"refused\"}", "application/json");
                    return;
                }
                // The client's own reader serves here because a post and an answer hold the same
                // list of souls.
                const std::optional<seaclient::SoulsAnswer> read =
                    seaclient::ReadSoulsAnswer(request.body, 0.0, seas::kMaxSoulX, 100);
                const std::string player = PlayerOf(request.body);
                // One skipped soul refuses the whole post, and nothing of it is stored. Such a
                // post still counts in requests() and batches(), but not in posts().
                if (!read || read->skipped != 0 || !seas::IsPlayerId(player)) {
                    response.status = 400;
                    response.set_content("{\"error\":\"malformed\"}", "application/json");
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    for (const records::ItemRow& row : read->souls) {
                        souls_.push_back({player, row});
                    }
                    ++posts_;
                }
                // By now the souls are stored and the lock is released, so a client that gives up
                // during the hook leaves a post that was kept but never confirmed to it.
                if (beforeAnswering_) {
                    beforeAnswering_();
                }
                response.set_content("{\"accepted\":" + std::to_string(read->souls.size()) + "}",
                                     "application/json");
            });
        server_.Get(
            "/v1/souls", [this](const httplib::Request& request, httplib::Response& response) {
                if (Misbehave(response)) {
                    return;
                }
                // Both bounds must be present and numeric, as std::stod throws otherwise.
                const double from = std::stod(request.get_param_value("from"));
                const double to = std::stod(request.get_param_value("to"));
                const std::string player = request.get_param_value("player");
                std::vector<records::ItemRow> rows;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++fetches_;
                    for (const Soul& soul : souls_) {
                        // Both ends of the range are included: from 100 to 200 returns souls at
                        // exactly 100 and at 200.
                        if (soul.player != player && soul.row.x >= from && soul.row.x <= to) {
                            rows.push_back(soul.row);
                        }
                    }
                }
                // The stored order is that of arrival; the answer goes out by rising x. The rows
                // are copies, so sorting needs no lock.
                std::sort(rows.begin(), rows.end(),
                          [](const auto& a, const auto& b) { return a.x < b.x; });
                if (beforeAnswering_) {
                    beforeAnswering_();
                }
                // Writing the rows with the client's own formatter keeps posts and answers in one
                // format. Everything before the "souls" key is cut off and the opening brace put
                // back.
                const std::string post = seaclient::FormatSoulsPost("", rows);
                // {"player":"","souls":[...]} less its player
                response.set_content("{" + post.substr(post.find("\"souls\"")), "application/json");
            });
        // Does not go through Misbehave, so it answers in every mood and is not counted in
        // requests().
        server_.Get("/v1/health", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(mutex_);
            response.set_content(
                "{\"status\":\"ok\",\"souls\":" + std::to_string(souls_.size()) + "}",
                "application/json");
        });
        // Binding here, before the thread starts, means port_ is known when the constructor
        // returns. The system picks a free port, so several harbours can run at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop runs would be missed by it.
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }
    ~TestHarbour() {
        {
            // Set under the mutex so that a silent handler cannot check closing_, miss the
            // notification and then sleep for good.
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        // Must come before the join: the server's loop waits for its handlers to finish, so one
        // still asleep in Misbehave would hold it up for ever.
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }
    TestHarbour(const TestHarbour&) = delete;
    TestHarbour& operator=(const TestHarbour&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // Runs on the harbour's thread once a post is kept or a fetch is looked up (a silent harbour:
    // once it has read the request), before any answer goes out: what a client does in that
    // moment. Set before the first request.
    void BeforeAnswering(std::function<void()> hook) { beforeAnswering_ = std::move(hook); }

    // Stores a soul directly, without the checks of a post and without raising any counter.
    void AddSoul(const std::string& player, double x, double y, int type) {
        std::lock_guard<std::mutex> lock(mutex_);
        souls_.push_back({player, {x, y, type, 0, SoulValueAtBirth(x)}});
    }
    // Returns a copy, so the caller can go through it while the harbour keeps receiving.
    std::vector<Soul> souls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return souls_;
    }
    // The souls each post carried, answered or not.
    std::vector<std::size_t> batches() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return batches_;
    }
    // Counts only posts that were checked and stored.
    int posts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }
    // Every request that reached it, answered or not.
    int requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Counts only fetches that were looked up; one met by a silent, garbage or huge answer shows
    // in requests() alone.
    int fetches() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fetches_;
    }

private:
    // Takes the 32 characters after the key as they stand, fewer if the body ends sooner; the
    // caller leaves it to IsPlayerId to judge them.
    static std::string PlayerOf(const std::string& body) {
        const std::string key = "\"player\":\"";
        const auto at = body.find(key);
        return at == std::string::npos ? "" : body.substr(at + key.size(), 32);
    }

    // Counts by text rather than by parsing, so a body that is later refused still has a count. It
    // relies on each soul opening with {"x": and no space in between.
    static std::size_t CountSouls(const std::string& body) {
        std::size_t count = 0;
        for (auto at = body.find("{\"x\":"); at != std::string::npos;
             at = body.find("{\"x\":", at + 1)) {
            ++count;
        }
        return count;
    }

    // True when the mood answered instead of the harbour.
    bool Misbehave(httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++requests_;
        }
        switch (mood_) {
            case Mood::Silent: {
                // Called before the lock is taken, since the hook may use the accessors.
                if (beforeAnswering_) {
                    beforeAnswering_();
                }
                std::unique_lock<std::mutex> lock(mutex_);
                // Waiting releases the mutex, so the test can still read the counters. The handler
                // returns only when the harbour is being destroyed.
                wake_.wait(lock, [this] { return closing_; });
                response.status = 503;
                return true;
            }
            case Mood::Garbage:
                response.set_content("<html>\x01\xff not a harbour {[", "text/html");
                return true;
            case Mood::Huge: {
                constexpr std::size_t kSize = std::size_t{100} << 20;
                // The body is made piecewise from one shared block of 64 KiB, 1600 times over, so
                // the 100 MB are never held in memory here. A failed write, as when the client
                // hangs up, returns false and ends the sending.
                response.set_content_provider(
                    kSize, "application/json",
                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        static const std::string block(64 * 1024, ' ');
                        const std::size_t size = std::min(length, block.size());
                        (void)offset;
                        return sink.write(block.data(), size);
                    });
                return true;
            }
            default:
                return false;
        }
    }

    Mood mood_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards closing_, the two lists and the three counters. mood_ and beforeAnswering_ are read
    // without it, so they must not change once requests come in.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool closing_ = false;
    std::vector<Soul> souls_;
    std::vector<std::size_t> batches_;
    int posts_ = 0;
    int fetches_ = 0;
    int requests_ = 0;
    std::function<void()> beforeAnswering_;
};

}  // namespace test
