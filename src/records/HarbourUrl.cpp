// How a harbour's address is shown, the same on every build: the desktop's exchange and the
// page's both log it.
#include <string>

#include "records/HarbourHttp.h"

namespace records {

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
    return url.substr(0, hostStart) + "***" + url.substr(at);
}

}  // namespace records
