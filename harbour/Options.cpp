#include "harbour/Options.h"

#include <charconv>

namespace harbour {

namespace {

bool ReadListen(const std::string& text, Options& options) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
    int number = -1;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || number < 0 ||
        number > 65535) {
        return false;
    }
    options.host = host;
    options.port = number;
    return true;
}

bool IsDatabase(const std::string& text) {
    return (text.rfind("sqlite:", 0) == 0 && text.size() > 7) ||
           text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// The rate limits: a whole number of souls a minute, at least one.
std::size_t Options::*LimitOption(const std::string& word) {
    if (word == "--player-souls-per-minute") {
        return &Options::playerSoulsPerMinute;
    }
    if (word == "--address-souls-per-minute") {
        return &Options::addressSoulsPerMinute;
    }
    return nullptr;
}

bool ReadLimit(const std::string& text, std::size_t& limit) {
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || number == 0) {
        return false;
    }
    limit = number;
    return true;
}

}  // namespace

OptionsReading ReadOptions(const std::vector<std::string>& words) {
    Options options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        std::optional<std::string> value;
        if (const auto equals = word.find('=');
            word.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
        }
        const bool takesValue =
            word == "--listen" || word == "--database" || LimitOption(word) != nullptr;
        if (takesValue && !value) {
            if (i + 1 >= words.size()) {
                return {std::nullopt, word + " needs a value"};
            }
            value = words[++i];
        } else if (!takesValue && value) {
            return {std::nullopt, word + " takes no value"};
        }
        if (LimitOption(word) != nullptr) {
            if (!ReadLimit(*value, options.*LimitOption(word))) {
                return {std::nullopt, word + " wants a whole number above 0, not '" + *value + "'"};
            }
        } else if (word == "--listen") {
            if (!ReadListen(*value, options)) {
                return {std::nullopt, "--listen wants ADDRESS:PORT, not '" + *value + "'"};
            }
        } else if (word == "--database") {
            if (!IsDatabase(*value)) {
                return {std::nullopt,
                        "--database wants sqlite:PATH or postgresql://..., not '" + *value + "'"};
            }
            options.database = *value;
        } else if (word == "--trust-forwarded-for") {
            options.trustForwardedFor = true;
        } else if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else {
            return {std::nullopt, "unknown argument '" + word + "'"};
        }
    }
    return {options, {}};
}

std::string Usage() {
    return "usage: rowcraft-harbour [--listen ADDRESS:PORT] [--database URL]\n"
           "                        [--trust-forwarded-for] [--help] [--version]\n"
           "                        [--player-souls-per-minute N] [--address-souls-per-minute N]\n"
           "Keeps the souls of lost boats that players share, and hands them out.\n"
           "  --listen ADDRESS:PORT    where to listen (default 127.0.0.1:7457; port 0: any)\n"
           "  --database URL           sqlite:PATH (default sqlite:harbour.db) or\n"
           "                           postgresql://... (several harbours over one database)\n"
           "  --trust-forwarded-for    count the address limit by the client a reverse\n"
           "                           proxy names in X-Forwarded-For\n"
           "  --player-souls-per-minute N   souls a player may post a minute (default 60)\n"
           "  --address-souls-per-minute N  souls an address may post a minute (default 600)\n"
           "  --help                   this text\n"
           "  --version                the version\n";
}

}  // namespace harbour
