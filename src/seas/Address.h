// A harbour's address as players write it (a setting, a command line, a page's address) and as
// it may be shown: read the same by the game's settings and its client on every platform.
#pragma once
#include <string>

namespace seas {

// True for an http:// or https:// address (the scheme in any case) with something after the
// scheme.
bool IsHarbourUrl(const std::string& url);
// The address as it may be shown or logged: a user or password in it reads "***".
std::string ShownHarbourUrl(const std::string& url);

}  // namespace seas
