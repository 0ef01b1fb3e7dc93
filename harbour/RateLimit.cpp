#include "harbour/RateLimit.h"

namespace harbour {

std::size_t RateLimit::Used(Window& window, Clock::time_point now) {
    while (!window.posts.empty() && window.posts.front().first + window_ <= now) {
        window.total -= window.posts.front().second;
        window.posts.pop_front();
    }
    return window.total;
}

// Forgets names with nothing inside the window, at most once a window, so that memory follows
// the names seen lately and not every name ever seen.
void RateLimit::Sweep(Clock::time_point now) {
    if (now - lastSweep_ < window_) {
        return;
    }
    lastSweep_ = now;
    for (auto* names : {&players_, &addresses_}) {
        for (auto it = names->begin(); it != names->end();) {
            it = Used(it->second, now) == 0 ? names->erase(it) : std::next(it);
        }
    }
}

bool RateLimit::Admit(const std::string& player, const std::string& address, std::size_t souls,
                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Sweep(now);
    Window& byPlayer = players_[player];
    Window& byAddress = addresses_[address];
    if (Used(byPlayer, now) + souls > playerSouls_ ||
        Used(byAddress, now) + souls > addressSouls_) {
        return false;
    }
    for (Window* window : {&byPlayer, &byAddress}) {
        window->posts.emplace_back(now, souls);
        window->total += souls;
    }
    return true;
}

std::size_t RateLimit::TrackedNames() {
    std::lock_guard lock(mutex_);
    return players_.size() + addresses_.size();
}

}  // namespace harbour
