// A database's address may hold its password, and a library's message may quote the address
// whole, even one it could not read: whatever the harbour prints or answers of either passes
// through here first.
#pragma once
#include <string>
#include <string_view>

namespace harbour {

// `text` with each secret of `url` (the password in its user part, a password= parameter, as
// written and as decoded) shown as ***. The guess at the user part is made on a broken address
// too, erring towards hiding more.
std::string WithoutSecrets(std::string text, std::string_view url);

}  // namespace harbour
