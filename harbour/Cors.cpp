#include "harbour/Cors.h"

#include <algorithm>

namespace harbour {

namespace {

// What the game's client sends beyond a plain request: its posts are JSON.
constexpr const char* kAllowHeaders = "Content-Type";
// The client waits as long as a busy harbour asks; a page may read only the headers named here.
constexpr const char* kExposeHeaders = "Retry-After";
// A browser keeps a preflight's answer this long (Chromium at most 2 hours, Firefox 1 day).
constexpr const char* kMaxAgeSeconds = "7200";

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '[' ||
           c == ']' || c == ':';
}

}  // namespace

Cors::Cors(std::vector<std::string> allowedOrigins) : allowed_(std::move(allowedOrigins)) {}

bool Cors::IsOrigin(std::string_view text) {
    std::string_view rest;
    if (text.rfind("http://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("https://", 0) == 0) {
        rest = text.substr(8);
    } else {
        return false;
    }
    // Browsers write the host in lower case and never a path, so anything else would never match.
    return !rest.empty() && rest.front() != ':' && rest.back() != ':' &&
           std::all_of(rest.begin(), rest.end(), IsHostChar);
}

bool Cors::Allows(std::string_view origin) const {
    return !origin.empty() && std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

HeaderLines Cors::Headers(std::string_view origin, bool preflight, std::string_view allow) const {
    if (allowed_.empty()) {
        return {};
    }
    // Once origins are named an answer depends on the Origin asked with, so a cache in front
    // keeps one per origin (an answer to the game itself, with none, would lack the headers).
    HeaderLines lines = {{"Vary", "Origin"}};
    if (!Allows(origin)) {
        return lines;
    }
    lines.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    if (preflight) {
        lines.emplace_back("Access-Control-Allow-Methods", std::string(allow));
        lines.emplace_back("Access-Control-Allow-Headers", kAllowHeaders);
        lines.emplace_back("Access-Control-Max-Age", kMaxAgeSeconds);
    } else {
        lines.emplace_back("Access-Control-Expose-Headers", kExposeHeaders);
    }
    return lines;
}

}  // namespace harbour
