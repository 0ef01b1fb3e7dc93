// The harbour's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace harbour {

struct Options {
    std::string host = "127.0.0.1";
    int port = 7457;
    std::string database = "sqlite:harbour.db";
    bool trustForwardedFor = false;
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
