/*
 * Carries souls both ways between the game and a harbour: posted ones wait in an outbox until the
 * harbour takes or refuses them, and fetched ones for the stretches around the boat come back as
 * news. mutex_ guards what both sides touch, such as posted_, news_ and outboxSize_, while
 * outbox_, cache_, known_ and fetched_ are used without it and must stay with one thread at a
 * time. LoadFiles has to come before any send or fetch, since it fills the id, the outbox and the
 * cache. A failed request keeps its souls or stretch open and sets a later time for the next try.
 */
#include "seaclient/HarbourClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "seaclient/HarbourAnswer.h"
#include "seaclient/HarbourFiles.h"
#include "seas/Address.h"

namespace seaclient {

namespace {

using Clock = std::chrono::steady_clock;

// Identifies a soul by place and type. Cached souls carry kSharedTypeOffset on their type and
// fetched ones do not; taking it off gives both the same key. The value is left out, so two souls
// that differ only in value count as one.
std::tuple<double, double, std::int32_t> KeyOf(const ItemRow& soul) {
    const std::int32_t type =
        soul.type >= kSharedTypeOffset ? soul.type - kSharedTypeOffset : soul.type;
    return {soul.x, soul.y, type};
}

// 1500 ms reads as 1.5 s.
std::string Seconds(std::chrono::milliseconds wait) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(wait.count()) / 1000.0);
    return text;
}

// Status 0 stands for a request that got no HTTP answer; only then is the failure text used.
std::string WhyNot(const HttpAnswer& answer) {
    return answer.status == 0 ? answer.failure
                              : "the harbour answered " + std::to_string(answer.status);
}

}  // namespace

HarbourClient::HarbourClient(HarbourOptions options) : options_(std::move(options)) {
    // Url joins base and path as they are, so the base must not end in a slash.
    while (!options_.url.empty() && options_.url.back() == '/') {
        options_.url.pop_back();
    }
}

HarbourClient::~HarbourClient() {
    Stop();
}

void HarbourClient::Post(const ItemRow& soul) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // outboxSize_ counts outbox_ and posted_ together, because outbox_ itself is not guarded
        // by the mutex and may not be read here.
        if (outboxSize_ >= kMaxOutboxSouls) {
            if (!toldFull_) {
                toldFull_ = true;
                news_.notes.push_back("harbour: the outbox is full; new souls are not shared");
            }
            return;
        }
        posted_.push_back(soul);
        ++outboxSize_;
    }
    // Notified after the lock is released, so that the woken thread does not run straight into a
    // held mutex.
    wake_.notify_all();
}

void HarbourClient::SailingAt(double x) {
    // An x below zero counts as stretch 0, and the cap of 1e15 keeps the cast within 64 bits. With
    // stretches of 1000, x = 2500 gives 2.
    const double stretches = std::floor(std::max(x, 0.0) / options_.stretch);
    const auto stretch = static_cast<std::int64_t>(std::min(stretches, 1e15));
    // exchange hands back the former stretch, so the lock is taken only when the boat has crossed
    // into another one.
    if (boatStretch_.exchange(stretch) != stretch) {
        std::lock_guard<std::mutex> lock(mutex_);  // so that the wake-up cannot slip past a wait
        wake_.notify_all();
    }
}

HarbourNews HarbourClient::TakeNews() {
    std::lock_guard<std::mutex> lock(mutex_);
    HarbourNews news = std::move(news_);
    // A moved-from value is valid but unspecified, so it is emptied explicitly; otherwise old news
    // could be told twice.
    news_ = {};
    return news;
}

std::optional<std::size_t> HarbourClient::OutboxSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Until the outbox file has been read the count covers only newly posted souls, so no number
    // is given.
    return outboxRead_ ? std::optional(outboxSize_) : std::nullopt;
}

std::string HarbourClient::Url(const std::string& path) const {
    return options_.url + path;
}

void HarbourClient::Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    news_.notes.push_back("harbour: " + line);
}

std::chrono::milliseconds HarbourClient::Backoff(int failures) const {
    auto wait = options_.firstRetry;
    // Doubles once for each failure after the first and stops at the limit, so a long row of
    // failures cannot overflow. With 5 s and 60 s as the limits, the second failure waits 10 s,
    // the fourth 40 s and the fifth 60 s instead of 80.
    for (int i = 1; i < failures && wait < options_.lastRetry; ++i) {
        wait *= 2;
    }
    return std::min(wait, options_.lastRetry);
}

std::chrono::milliseconds HarbourClient::PaceFor(std::size_t souls) const {
    // At least 1, so that a limit of 0 does not divide by zero. 30 souls at 60 per minute give
    // 30000 ms.
    const std::size_t perMinute = std::max<std::size_t>(options_.soulsPerMinute, 1);
    return std::chrono::milliseconds(60000 * souls / perMinute);
}

void HarbourClient::SaveOutboxIfChanged() {
    if (!outboxChanged_) {
        return;
    }
    std::string failure;
    if (!outboxMayWrite_) {
        outboxChanged_ = false;  // held back at the start: the souls wait in memory alone
    } else if (WriteOutbox(options_.outboxPath, outbox_, &failure)) {
        outboxChanged_ = false;
    } else {
        // outboxChanged_ stays true here, so the next call tries the write again.
        Note("the outbox could not be written (" + failure + ")");
    }
    // Locked only now, because Note takes the same mutex and would deadlock inside it. Souls
    // posted in the meantime are counted too.
    std::lock_guard<std::mutex> lock(mutex_);
    outboxSize_ = outbox_.size() + posted_.size();
}

std::size_t HarbourClient::BatchSize() const {
    // A batch never exceeds one minute's allowance, so the pause PaceFor sets after it is at most
    // a minute. An empty outbox gives 0.
    return std::min({outbox_.size(), seas::kMaxSoulsPerPost,
                     std::max<std::size_t>(options_.soulsPerMinute, 1)});
}

std::string HarbourClient::BatchBody(std::size_t count) const {
    // A view of the oldest souls, without a copy; count must not exceed the outbox. TakePosted
    // appends at the back, so these are still the first ones when Sent erases them.
    return FormatSoulsPost(id_, std::span<const ItemRow>(outbox_.data(), count));
}

void HarbourClient::OnSendAnswer(std::size_t count, const HttpAnswer& answer) {
    const std::optional<long long> accepted =
        answer.status == 200 ? seas::ReadAcceptedAnswer(answer.body) : std::nullopt;
    // Only the harbour's own refusal drops a batch: a 400 from a proxy, or from a server that is
    // no harbour (a TLS port spoken to in plain HTTP answers so), says nothing about the souls.
    const bool refused = answer.status == 400 && seas::ReadErrorAnswer(answer.body).has_value();
    if (accepted || refused) {
        Sent(count, accepted);
    } else if (answer.status == 429 && answer.retryAfterSeconds > 0) {
        // The harbour says when: its word, not a guess.
        const std::chrono::milliseconds wait = std::chrono::seconds(answer.retryAfterSeconds);
        // sendFailures_ is left as it is, so being asked to wait does not lengthen later
        // back-offs. A 429 that names no time goes to the branch below.
        nextSend_ = Clock::now() + wait;
        Note("the harbour asked to wait before sending " + std::to_string(count) +
             " souls; next try in " + Seconds(wait));
    } else {
        // A 200 whose body does not read as an acceptance lands here too, and its souls stay in
        // the outbox.
        ++sendFailures_;
        const auto wait = Backoff(sendFailures_);
        nextSend_ = Clock::now() + wait;
        Note("sending " + std::to_string(count) + " souls failed (" +
             (answer.status == 200 ? std::string("not an answer of a harbour") : WhyNot(answer)) +
             "); next try in " + Seconds(wait));
    }
    SaveOutboxIfChanged();
}

// A batch taken or refused by the harbour leaves the outbox: taken, or never to be taken (kept, it
// would stop every soul behind it). The next waits until this one is within the player's limit.
void HarbourClient::Sent(std::size_t count, std::optional<long long> accepted) {
    const bool refused = !accepted.has_value();
    outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(count));
    outboxChanged_ = true;
    sendFailures_ = 0;
    nextSend_ = Clock::now() + PaceFor(count);
    if (!refused) {
        // The accepted number is only reported; the whole batch has left the outbox whatever it
        // says.
        Note("the harbour took " + std::to_string(count) + " souls (" + std::to_string(*accepted) +
             " accepted)");
        return;
    }
    Note("the harbour refused " + std::to_string(count) + " souls; they are dropped");
    // Each refusal makes a note, but stderr hears of it once per client.
    if (!toldDropped_) {
        toldDropped_ = true;
        std::fprintf(stderr,
                     "rowcraft: the harbour at %s refused %zu souls as malformed; "
                     "they are not sent again\n",
                     seas::ShownHarbourUrl(options_.url).c_str(), count);
    }
}

std::optional<std::int64_t> HarbourClient::StretchToFetch() const {
    const std::int64_t boat = boatStretch_.load();
    // The boat's own stretch comes first, then the one ahead, so that its souls can arrive before
    // the boat does.
    for (std::int64_t stretch : {boat, boat + 1}) {
        if (fetched_.count(stretch) == 0) {
            return stretch;
        }
    }
    return std::nullopt;
}

std::string HarbourClient::FetchUrl(std::int64_t stretch) const {
    const double from = static_cast<double>(stretch) * options_.stretch;
    return Url(FormatSoulsQuery(from, from + options_.stretch, seas::kMaxSoulsPerFetch, id_));
}

// True means the answer could be read, even if it brought nothing new.
bool HarbourClient::OnFetchAnswer(std::int64_t stretch, const HttpAnswer& answer) {
    const double from = static_cast<double>(stretch) * options_.stretch;
    const double to = from + options_.stretch;
    std::string why;
    const std::optional<SoulsAnswer> read =
        answer.status == 200 ? ReadSoulsAnswer(answer.body, from, to, seas::kMaxSoulsPerFetch, &why)
                             : std::nullopt;
    if (!read) {
        // The stretch is not entered in fetched_, so StretchToFetch still offers it.
        ++fetchFailures_;
        const auto wait = Backoff(fetchFailures_);
        nextFetch_ = Clock::now() + wait;
        Note("fetching the souls of x " + std::to_string(static_cast<long long>(from)) + ".." +
             std::to_string(static_cast<long long>(to)) + " failed (" +
             (answer.status == 200 ? why : WhyNot(answer)) + "); next try in " + Seconds(wait));
        return false;
    }
    fetchFailures_ = 0;
    // From here StretchToFetch passes over this stretch, even when the answer held no souls.
    fetched_.insert(stretch);
    std::vector<ItemRow> fresh;
    // Admit counts a soul as it lets it in, so it is asked last: a duplicate must not use up room
    // in its stretch.
    for (const ItemRow& soul : read->souls) {
        // Held as densely as a harbour keeps them, whatever this one hands over.
        if (cache_.size() >= kMaxSharedSouls || known_.count(KeyOf(soul)) != 0 ||
            !density_.Admit(soul.x)) {
            continue;
        }
        known_.insert(KeyOf(soul));
        fresh.push_back(soul);
        // Only the cached copy gets the offset; the one in the news keeps its plain type.
        ItemRow cached = soul;
        cached.type += kSharedTypeOffset;
        cache_.push_back(cached);
    }
    Note(std::to_string(fresh.size()) + " new shared souls for x " +
         std::to_string(static_cast<long long>(from)) + ".." +
         std::to_string(static_cast<long long>(to)) + " (" + std::to_string(read->skipped) +
         " left out)");
    if (!fresh.empty() && options_.cacheMayWrite) {
        std::string failure;
        if (!WriteHarbourCache(options_.cachePath, cache_, &failure)) {
            Note("the cache could not be written (" + failure + ")");
        }
    }
    if (!fresh.empty()) {
        // Locked after the cache is written, so that the game's calls do not wait for the disk.
        std::lock_guard<std::mutex> lock(mutex_);
        news_.souls.insert(news_.souls.end(), fresh.begin(), fresh.end());
    }
    return true;
}

void HarbourClient::TakePosted() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) {
        // outboxSize_ needs no change, since moving souls from posted_ to outbox_ leaves the sum
        // the same.
        outbox_.insert(outbox_.end(), posted_.begin(), posted_.end());
        posted_.clear();
        outboxChanged_ = true;
    }
}

void HarbourClient::LoadFiles() {
    id_ = LoadOrMakeHarbourId(options_.idPath);
    outbox_ = ReadOutbox(options_.outboxPath, &outboxMayWrite_);
    // Moved out of the options, so this is meant to run once.
    cache_ = std::move(options_.cachedSouls);
    if (cache_.size() > kMaxSharedSouls) {
        cache_.resize(kMaxSharedSouls);
    }
    for (const ItemRow& soul : cache_) {
        known_.insert(KeyOf(soul));
        // The result is ignored: a cached soul is kept even in a full stretch, but it takes up
        // room that fetched souls would use.
        density_.Admit(soul.x);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The game may have posted souls before the file was read, so they are added.
    outboxSize_ = outbox_.size() + posted_.size();
    outboxRead_ = true;
}

// The quit's last step here: what the harbour has not confirmed waits for the next run.
void HarbourClient::WriteOutboxAtEnd() {
    // Collects the souls posted since the last round, which would otherwise miss the file.
    TakePosted();
    // A file held back at the start is not overwritten at the end either.
    outboxChanged_ = outboxChanged_ && outboxMayWrite_;
    if (outboxChanged_) {
        std::string failure;
        WriteOutbox(options_.outboxPath, outbox_, &failure);
        outboxChanged_ = false;
    }
}

}  // namespace seaclient
