/*
 * Turns the words of the command line into an Options, or into one sentence saying why they were
 * refused. ReadOptions walks the words once, starting from the defaults in Options, splits or
 * pairs each option with its value, and hands the value to a small reader that writes its field
 * after the whole text has passed. The first bad word ends the reading, and the partly filled
 * Options is dropped with it. Usage builds the help text from a fresh Options, so neither function
 * keeps state between calls.
 */
#include "harbour/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "harbour/Cors.h"
#include "harbour/Secrets.h"

namespace harbour {

namespace {

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:7457" gives host
// "::1" and port 7457. A text with no colon, or nothing before it, is refused, and options stays
// untouched on each refusal.
bool ReadListen(const std::string& text, Options& options) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string host = text.substr(0, colon);
    // The brackets only mark where an IPv6 address ends, so they are taken off. The size test
    // keeps "[]" from turning into an empty host.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
    int number = -1;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first character it cannot use, so end must reach the end of the
    // text: "80x" reads 80 and is refused. Port 0 passes and means any free port.
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || number < 0 ||
        number > 65535) {
        return false;
    }
    options.host = host;
    options.port = number;
    return true;
}

// Looks at the prefix alone; whether the database opens is found out later, by OpenStore.
// "sqlite:" is 7 characters, so a longer text is needed for there to be a path.
bool IsDatabase(const std::string& text) {
    return (text.rfind("sqlite:", 0) == 0 && text.size() > 7) ||
           text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// The options that take a whole number above 0, and the field each sets.
std::size_t Options::*CountOption(const std::string& word) {
    // Pointers to members let one branch of ReadOptions serve all these options: a new count needs
    // a row here and its line in Usage. The null returned for other words doubles as the test for
    // whether a word is a count option.
    static const std::pair<const char*, std::size_t Options::*> kCounts[] = {
        {"--player-souls-per-minute", &Options::playerSoulsPerMinute},
        {"--address-souls-per-minute", &Options::addressSoulsPerMinute},
        {"--max-connections", &Options::maxConnections},
        {"--max-connections-per-address", &Options::maxConnectionsPerAddress},
    };
    for (const auto& [name, field] : kCounts) {
        if (word == name) {
            return field;
        }
    }
    return nullptr;
}

// Reading into an unsigned type makes from_chars refuse "-5", and a number too large for size_t
// comes back as an error in ec. On failure count keeps its old value.
bool ReadCount(const std::string& text, std::size_t& count) {
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || number == 0) {
        return false;
    }
    count = number;
    return true;
}

// Seconds, with a fraction if wanted (a test runs with short deadlines); at most a day.
bool ReadSeconds(const std::string& text, std::chrono::milliseconds& duration) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Written as !(seconds > 0) so that "nan", which from_chars accepts, is refused too; "inf"
    // falls to the upper limit.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !(seconds > 0) ||
        seconds > 86400) {
        return false;
    }
    // Rounded to the nearest millisecond, but at least 1: "2.5" gives 2500, and "0.0001" gives 1
    // instead of a zero timeout.
    duration = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    return true;
}

}  // namespace

OptionsReading ReadOptions(const std::vector<std::string>& words) {
    Options options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        std::optional<std::string> value;
        // Cut at the first '=', so a value may hold more of them, as a database URL with
        // parameters does. Words without a leading "--" are left whole.
        if (const auto equals = word.find('=');
            word.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
        }
        const bool takesValue = word == "--listen" || word == "--database" ||
                                CountOption(word) != nullptr || word == "--header-timeout" ||
                                word == "--idle-timeout" || word == "--allow-origin";
        if (takesValue && !value) {
            if (i + 1 >= words.size()) {
                return {std::nullopt, word + " needs a value"};
            }
            // The next word is taken whatever it looks like, even one starting with "--", and the
            // loop then skips it.
            value = words[++i];
        } else if (!takesValue && value) {
            return {std::nullopt, word + " takes no value"};
        }
        if (word == "--listen") {
            if (!ReadListen(*value, options)) {
                return {std::nullopt, "--listen wants ADDRESS:PORT, not '" + *value + "'"};
            }
        } else if (word == "--database") {
            if (!IsDatabase(*value)) {
                // A mistyped URL may still carry a password, so the value is cleaned of its own
                // secrets before being quoted.
                return {std::nullopt, "--database wants sqlite:PATH or postgresql://..., not '" +
                                          WithoutSecrets(*value, *value) + "'"};
            }
            options.database = *value;
        } else if (CountOption(word) != nullptr) {
            // The lookup cannot be null here, as the branch condition has just tested it.
            if (!ReadCount(*value, options.*CountOption(word))) {
                return {std::nullopt, word + " wants a whole number above 0, not '" + *value + "'"};
            }
        } else if (word == "--header-timeout") {
            if (!ReadSeconds(*value, options.headerTimeout)) {
                return {std::nullopt, word + " wants seconds, not '" + *value + "'"};
            }
        } else if (word == "--idle-timeout") {
            if (!ReadSeconds(*value, options.idleTimeout)) {
                return {std::nullopt, word + " wants seconds, not '" + *value + "'"};
            }
        } else if (word == "--allow-origin") {
            if (!Cors::IsOrigin(*value)) {
                return {std::nullopt, word + " wants an origin like https://example.org:8443 " +
                                          "(no path, lower case), not '" + *value + "'"};
            }
            // Repeats add up here, while for the other options with a value the last one given
            // wins.
            options.allowOrigins.push_back(*value);
        } else if (word == "--trust-forwarded-for") {
            options.trustForwardedFor = true;
        } else if (word == "--help" || word == "-h") {
            // Only noted, and the reading goes on: a bad word after --help is still reported as an
            // error.
            options.help = true;
        } else if (word == "--version") {
            options.version = true;
        } else {
            return {std::nullopt, "unknown argument '" + word + "'"};
        }
    }
    return {options, {}};
}

// The defaults shown are the options' own, so that the text cannot drift from them.
std::string Usage() {
    const Options defaults;
    const auto count = [](std::size_t n) { return std::to_string(n); };
    const auto seconds = [](std::chrono::milliseconds d) {
        // Whole seconds, the rest cut off: 5000 ms shows as "5". A default with a fraction would
        // be shown too short.
        return std::to_string(d.count() / 1000);
    };
    return "usage: rowcraft-harbour [--listen ADDRESS:PORT] [--database URL]\n"
           "                        [--trust-forwarded-for] [--max-connections N]\n"
           "                        [--max-connections-per-address N] [--header-timeout S]\n"
           "                        [--idle-timeout S] [--player-souls-per-minute N]\n"
           "                        [--address-souls-per-minute N] [--allow-origin ORIGIN]...\n"
           "                        [--help] [--version]\n"
           "Keeps the souls of lost boats that players share, and hands them out.\n"
           "  --listen ADDRESS:PORT    where to listen (default " +
           defaults.host + ":" + std::to_string(defaults.port) +
           "; port 0: any)\n"
           "  --database URL           sqlite:PATH (default " +
           defaults.database +
           ") or\n"
           "                           postgresql://... (several harbours over one database)\n"
           "  --trust-forwarded-for    count the address limit by the client a reverse\n"
           "                           proxy names in X-Forwarded-For (the proxy then\n"
           "                           caps connections per address)\n"
           "  --player-souls-per-minute N   souls a player may post a minute (default " +
           count(defaults.playerSoulsPerMinute) +
           ")\n"
           "  --address-souls-per-minute N  souls an address may post a minute (default " +
           count(defaults.addressSoulsPerMinute) +
           ")\n"
           "  --max-connections N      connections at once (default " +
           count(defaults.maxConnections) +
           "); past it a\n"
           "                           client is answered 503 and closed\n"
           "  --max-connections-per-address N\n"
           "                           connections at once from one address (default " +
           count(defaults.maxConnectionsPerAddress) +
           ")\n"
           "  --header-timeout S       seconds a client has for a request's head, and as\n"
           "                           many for its body (default " +
           seconds(defaults.headerTimeout) +
           ")\n"
           "  --idle-timeout S         seconds a kept-alive connection may wait between\n"
           "                           requests (default " +
           seconds(defaults.idleTimeout) +
           ")\n"
           "  --allow-origin ORIGIN    let pages from ORIGIN (https://host[:port]) speak to\n"
           "                           the harbour from a browser; may be repeated (default\n"
           "                           none)\n"
           "  --help                   this text\n"
           "  --version                the version\n";
}

}  // namespace harbour
