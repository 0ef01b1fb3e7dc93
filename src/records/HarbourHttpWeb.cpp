// The page's side of the harbour exchange. Until the page speaks through the browser's fetch, a
// page sails alone: every exchange answers that the harbour cannot be reached from here, as an
// unreachable harbour answers on the desktop.
#include "records/HarbourHttp.h"

namespace records {

bool IsHarbourUrl(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix = scheme;
        if (url.size() > prefix.size() && url.compare(0, prefix.size(), prefix) == 0) {
            return url.find_first_of(" \t\r\n") == std::string::npos;
        }
    }
    return false;
}

HttpAnswer HttpExchange(const std::string&, const std::string&, const std::string&,
                        const HttpLimits&, const std::atomic<bool>& stop) {
    HttpAnswer answer;
    answer.stopped = stop.load();
    answer.failure = answer.stopped ? "stopped" : "not reachable from a web page yet";
    return answer;
}

}  // namespace records
