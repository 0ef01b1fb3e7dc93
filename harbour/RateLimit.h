// How many souls a player and an address may post in a minute: a sliding window per name.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace harbour {

using Clock = std::chrono::steady_clock;

class RateLimit {
public:
    RateLimit(std::size_t playerSouls, std::size_t addressSouls,
              Clock::duration window = std::chrono::minutes(1))
        : playerSouls_(playerSouls), addressSouls_(addressSouls), window_(window) {}

    // Takes `souls` from both the player's and the address's allowance, or nothing from either
    // when one of them would go past its limit.
    bool Admit(const std::string& player, const std::string& address, std::size_t souls,
               Clock::time_point now);

    std::size_t TrackedNames();  // players and addresses with posts inside the window

private:
    struct Window {
        std::deque<std::pair<Clock::time_point, std::size_t>> posts;
        std::size_t total = 0;
    };
    std::size_t Used(Window& window, Clock::time_point now);
    void Sweep(Clock::time_point now);

    std::size_t playerSouls_;
    std::size_t addressSouls_;
    Clock::duration window_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> players_;
    std::unordered_map<std::string, Window> addresses_;
    Clock::time_point lastSweep_{};
};

}  // namespace harbour
