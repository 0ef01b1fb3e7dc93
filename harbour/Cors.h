// Cross-origin answers: a page served from another origin may speak to the harbour only when it
// is named with --allow-origin. Its requests are answered with the headers that let the browser
// hand the answer to the page; any other origin's get none of them, so its browser keeps the
// answer from the page.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbour {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

class Cors {
public:
    Cors() = default;
    explicit Cors(std::vector<std::string> allowedOrigins);

    // An origin as a browser writes it: http or https, a host, maybe a port, nothing after.
    static bool IsOrigin(std::string_view text);

    bool Allows(std::string_view origin) const;
    // The headers of an answer to a request that came with `origin` (empty when it came with
    // none). `preflight` is a route's OPTIONS asked with Access-Control-Request-Method; `allow`
    // names that route's methods.
    HeaderLines Headers(std::string_view origin, bool preflight, std::string_view allow) const;

private:
    std::vector<std::string> allowed_;
};

}  // namespace harbour
