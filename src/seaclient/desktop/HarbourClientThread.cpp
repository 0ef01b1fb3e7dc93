// The harbour client where threads start: a thread of its own waits on the network, so the game
// thread only ever hands over and takes from the guarded lists.
#include <cstdio>
#include <new>

#include "seaclient/HarbourClient.h"

namespace seaclient {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void HarbourClient::Start() {
    // A second Start while the thread is joinable does nothing. The flag is cleared before the
    // thread exists, or a start after a Stop would end at once.
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
}

void HarbourClient::Stop() {
    {
        // The flag is atomic, yet it is set under the lock: otherwise it could change between
        // Serve's test and its sleep, the notify would be lost, and the join could wait up to an
        // hour.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The thread does it all.
void HarbourClient::Pump() {}

void HarbourClient::Run() {
    try {
        Serve();
    } catch (const std::bad_alloc&) {
        // The game plays on without the harbour; the files stay as they were.
        std::fprintf(stderr,
                     "rowcraft: the harbour's side ran out of memory; it stops for this run\n");
        std::fflush(stderr);
    }
}

void HarbourClient::SendSome() {
    const std::size_t count = BatchSize();
    const HttpAnswer answer = HttpExchange("POST", Url(std::string(seas::kSoulsPath)),
                                           BatchBody(count), options_.limits, stop_);
    // A stopped post leaves the outbox as it is, so its souls are still there for
    // WriteOutboxAtEnd.
    if (!answer.stopped) {
        OnSendAnswer(count, answer);
    }
}

void HarbourClient::FetchAhead() {
    const std::int64_t boat = boatStretch_.load();
    for (std::int64_t stretch : {boat, boat + 1}) {
        if (fetched_.count(stretch) != 0) {
            continue;
        }
        const HttpAnswer answer =
            HttpExchange("GET", FetchUrl(stretch), "", options_.limits, stop_);
        // A failure ends the round, so the second stretch is not tried against a harbour that just
        // failed.
        if (answer.stopped || !OnFetchAnswer(stretch, answer)) {
            return;
        }
    }
}

void HarbourClient::Serve() {
    LoadFiles();
    std::int64_t seenStretch = -1;
    while (!stop_) {
        TakePosted();
        SaveOutboxIfChanged();
        // Read before the exchanges, which may take seconds: if the boat crosses into another
        // stretch meanwhile, the wait below sees the difference and returns at once.
        seenStretch = boatStretch_.load();
        if (!outbox_.empty() && Clock::now() >= nextSend_ && !stop_) {
            SendSome();
        }
        const bool wantsFetch =
            fetched_.count(seenStretch) == 0 || fetched_.count(seenStretch + 1) == 0;
        if (wantsFetch && Clock::now() >= nextFetch_ && !stop_) {
            FetchAhead();
        }
        // An hour is the idle limit; waiting souls or a missing stretch bring it forward to their
        // retry times. A time already past means no sleep at all.
        auto deadline = Clock::now() + std::chrono::hours(1);
        if (!outbox_.empty()) {
            deadline = std::min(deadline, nextSend_);
        }
        if (fetched_.count(boatStretch_.load()) == 0 ||
            fetched_.count(boatStretch_.load() + 1) == 0) {
            deadline = std::min(deadline, nextFetch_);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_until(lock, deadline, [&] {
            return stop_.load() || !posted_.empty() || boatStretch_.load() != seenStretch;
        });
    }
    WriteOutboxAtEnd();
}

}  // namespace seaclient
