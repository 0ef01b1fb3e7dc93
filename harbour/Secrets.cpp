#include "harbour/Secrets.h"

#include <vector>

namespace harbour {

namespace {

constexpr std::string_view kHidden = "***";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> SecretsOf(std::string_view url) {
    std::vector<std::string> secrets;
    const auto add = [&](std::string_view secret) {
        if (!secret.empty()) {
            secrets.emplace_back(secret);
            secrets.push_back(PercentDecoded(secret));
        }
    };
    // user:password@host, the last @ before the query: a password may hold an @ of its own.
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        const std::string_view rest = url.substr(scheme + 3);
        const auto at = rest.find_last_of('@', rest.find('?'));
        if (at != std::string_view::npos) {
            const std::string_view user = rest.substr(0, at);
            if (const auto colon = user.find(':'); colon != std::string_view::npos) {
                add(user.substr(colon + 1));
            }
        }
    }
    for (auto found = url.find("password="); found != std::string_view::npos;
         found = url.find("password=", found + 1)) {
        const std::string_view value = url.substr(found + 9);
        add(value.substr(0, value.find('&')));
    }
    return secrets;
}

}  // namespace

std::string WithoutSecrets(std::string text, std::string_view url) {
    for (const std::string& secret : SecretsOf(url)) {
        for (auto found = text.find(secret); found != std::string::npos;
             found = text.find(secret, found + kHidden.size())) {
            text.replace(found, secret.size(), kHidden);
        }
    }
    return text;
}

}  // namespace harbour
