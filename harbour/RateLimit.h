// How many souls a player and an address may post in a minute: a sliding window per name.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace harbour {

using Clock = std::chrono::steady_clock;

class RateLimit {
public:
    // Each table keeps at most `entries` names; past that the one used longest ago is forgotten,
    // so that no stream of new names can grow the harbour without bound.
    RateLimit(std::size_t playerSouls, std::size_t addressSouls, std::size_t entries = 30'000,
              Clock::duration window = std::chrono::minutes(1));

    // Takes `souls` from both the player's and the address's allowance, or nothing from either
    // when one of them would go past its limit. A refused post leaves no trace of its player.
    bool Admit(const std::string& player, const std::string& address, std::size_t souls,
               Clock::time_point now);

    struct Sizes {
        std::size_t players = 0;
        std::size_t addresses = 0;
    };
    Sizes Tracked();  // the names each table holds now

private:
    struct Window {
        std::vector<std::pair<Clock::time_point, std::uint32_t>> posts;
        std::size_t total = 0;
        Clock::time_point lastPost{};
        std::list<const std::string*>::iterator age;  // place in the table's order of use
    };
    // Names in the order they last posted, oldest first.
    struct Table {
        std::unordered_map<std::string, Window> windows;
        std::list<const std::string*> order;
    };

    std::size_t Used(Table& table, const std::string& name, Clock::time_point now);
    void Take(Table& table, const std::string& name, std::size_t souls, Clock::time_point now);
    void Forget(Table& table, Clock::time_point now);

    std::size_t playerSouls_;
    std::size_t addressSouls_;
    std::size_t entries_;
    Clock::duration window_;
    std::mutex mutex_;
    Table players_;
    Table addresses_;
};

}  // namespace harbour
