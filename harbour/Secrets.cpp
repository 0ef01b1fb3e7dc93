/*
 * Collects the passwords found in a database address, then masks each one wherever it turns up in
 * a text. SecretsOf yields the raw and the percent-decoded spelling, since a message may quote
 * either, and WithoutSecrets replaces them one after another.
 */
#include "harbour/Secrets.h"

#include <vector>

#include "harbour/PercentDecoding.h"

namespace harbour {

namespace {

constexpr std::string_view kHidden = "***";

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
        // The search resumes past the mask: a password of * would otherwise be found again inside
        // *** and the loop would never end.
        for (auto found = text.find(secret); found != std::string::npos;
             found = text.find(secret, found + kHidden.size())) {
            text.replace(found, secret.size(), kHidden);
        }
    }
    return text;
}

}  // namespace harbour
