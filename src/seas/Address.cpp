/*
 * Tells whether a text is a harbour's web address, and hides the user part of one before it is
 * shown; both functions look at the text alone and share no state.
 */
#include "seas/Address.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace seas {

bool IsHarbourUrl(const std::string& url) {
    for (const std::string_view prefix : {"http://", "https://"}) {
        // Longer, not equal: a bare scheme is refused, and the comparison never runs past the end
        // of url.
        if (url.size() > prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            return url.find_first_of(" \t\r\n") == std::string::npos;
        }
    }
    return false;
}

std::string ShownHarbourUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return url;
    }
    const std::size_t hostStart = scheme + 3;
    // The user part ends at the last '@' before the path: a password may hold '@' too.
    const std::size_t pathStart = url.find_first_of("/?#", hostStart);
    const std::size_t at = url.rfind('@', pathStart == std::string::npos ? url.size() : pathStart);
    if (at == std::string::npos || at < hostStart) {
        return url;
    }
    // After the scheme, a:b@c@host/p becomes ***@host/p.
    return url.substr(0, hostStart) + "***" + url.substr(at);
}

}  // namespace seas
