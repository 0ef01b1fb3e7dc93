// The harbour's command line.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "seas/Rules.h"

namespace harbour {

struct Options {
    std::string host = "127.0.0.1";
    int port = 7457;
    std::string database = "sqlite:harbour.db";
    bool trustForwardedFor = false;
    // Souls a minute a player and an address may post (a short test run raises them).
    std::size_t playerSoulsPerMinute = seas::kPlayerSoulsPerMinute;
    std::size_t addressSoulsPerMinute = seas::kAddressSoulsPerMinute;
    std::size_t maxConnections = 10000;
    std::size_t maxConnectionsPerAddress = 64;
    std::chrono::milliseconds headerTimeout{5000};
    std::chrono::milliseconds idleTimeout{10000};
    // Origins of pages that may speak to the harbour from a browser; none by default.
    std::vector<std::string> allowOrigins;
    bool help = false;
    bool version = false;
};

struct OptionsReading {
    std::optional<Options> options;
    std::string error;  // why the words were refused
};

OptionsReading ReadOptions(const std::vector<std::string>& words);
std::string Usage();

}  // namespace harbour
