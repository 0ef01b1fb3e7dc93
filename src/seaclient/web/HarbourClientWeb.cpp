// The harbour client of a web page, which has no thread that may wait: the game thread moves it
// along once a pass (Pump), one exchange at a time through the browser, never waiting on one.
// What it sends and how it reads the answers is the desktop's (HarbourClient.cpp).
#include "seaclient/HarbourClient.h"

namespace seaclient {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void HarbourClient::Start() {
    if (!running_) {
        running_ = true;
        stop_ = false;
        LoadFiles();
    }
}

void HarbourClient::Stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    stop_ = true;
    call_.reset();  // the browser gives the transfer up; its answer is never read
    WriteOutboxAtEnd();
}

void HarbourClient::Pump() {
    if (!running_) {
        return;
    }
    TakePosted();
    SaveOutboxIfChanged();
    if (call_) {
        std::optional<HttpAnswer> answer = call_->Poll();
        if (!answer) {
            return;
        }
        call_.reset();
        if (callStretch_) {
            OnFetchAnswer(*callStretch_, *answer);
        } else {
            OnSendAnswer(callSouls_, *answer);
        }
        return;
    }
    const auto now = Clock::now();
    if (!outbox_.empty() && now >= nextSend_) {
        callSouls_ = BatchSize();
        callStretch_.reset();
        call_ = std::make_unique<HttpCall>("POST", Url(std::string(seas::kSoulsPath)),
                                           BatchBody(callSouls_), options_.limits);
        return;
    }
    if (const auto stretch = StretchToFetch(); stretch && now >= nextFetch_) {
        callStretch_ = stretch;
        call_ = std::make_unique<HttpCall>("GET", FetchUrl(*stretch), "", options_.limits);
    }
}

}  // namespace seaclient
