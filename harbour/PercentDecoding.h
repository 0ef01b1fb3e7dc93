// %XX escapes undone, as in a request's path and query and in a database URL's user and password.
#pragma once
#include <string>
#include <string_view>

namespace harbour {

// A '%' not followed by two hex digits stays as it is; with `plusIsSpace` (a query string's
// names and values) '+' reads as a space.
std::string PercentDecoded(std::string_view text, bool plusIsSpace = false);

}  // namespace harbour
