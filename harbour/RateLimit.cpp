#include "harbour/RateLimit.h"

#include <algorithm>

namespace harbour {

RateLimit::RateLimit(std::size_t playerSouls, std::size_t addressSouls, std::size_t entries,
                     Clock::duration window)
    : playerSouls_(playerSouls),
      addressSouls_(addressSouls),
      entries_(std::max<std::size_t>(entries, 1)),
      window_(window) {}

// Reads without making an entry: a name that has no posts inside the window uses nothing.
std::size_t RateLimit::Used(Table& table, const std::string& name, Clock::time_point now) {
    const auto found = table.windows.find(name);
    if (found == table.windows.end()) {
        return 0;
    }
    Window& window = found->second;
    const auto fresh = std::find_if(window.posts.begin(), window.posts.end(),
                                    [&](const auto& post) { return post.first + window_ > now; });
    for (auto it = window.posts.begin(); it != fresh; ++it) {
        window.total -= it->second;
    }
    window.posts.erase(window.posts.begin(), fresh);
    return window.total;
}

void RateLimit::Take(Table& table, const std::string& name, std::size_t souls,
                     Clock::time_point now) {
    auto [it, made] = table.windows.try_emplace(name);
    Window& window = it->second;
    if (made) {
        if (table.windows.size() > entries_) {
            const std::string* oldest = table.order.front();
            table.order.pop_front();
            table.windows.erase(*oldest);
        }
        window.age = table.order.insert(table.order.end(), &it->first);
    } else {
        table.order.splice(table.order.end(), table.order, window.age);
    }
    window.posts.emplace_back(now, static_cast<std::uint32_t>(souls));
    window.total += souls;
    window.lastPost = now;
}

// Names whose last post has left the window hold nothing back any more; the oldest are first in
// the order, so this stops at the first one still inside it.
void RateLimit::Forget(Table& table, Clock::time_point now) {
    while (!table.order.empty()) {
        const std::string* oldest = table.order.front();
        const auto found = table.windows.find(*oldest);
        if (found->second.lastPost + window_ > now) {
            return;
        }
        table.order.pop_front();
        table.windows.erase(found);
    }
}

bool RateLimit::Admit(const std::string& player, const std::string& address, std::size_t souls,
                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Forget(players_, now);
    Forget(addresses_, now);
    // The address first: a flood of new player ids from one address is stopped here, before
    // any of them is looked up or kept.
    if (Used(addresses_, address, now) + souls > addressSouls_ ||
        Used(players_, player, now) + souls > playerSouls_) {
        return false;
    }
    Take(addresses_, address, souls, now);
    Take(players_, player, souls, now);
    return true;
}

RateLimit::Sizes RateLimit::Tracked() {
    std::lock_guard lock(mutex_);
    return {players_.windows.size(), addresses_.windows.size()};
}

}  // namespace harbour
