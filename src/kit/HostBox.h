// A box shown by the host itself. A page cannot wait in a loop of ours (its thread is the
// browser's), so it shows a box as a panel of its own over the picture and holds the game's
// passes until the player answers; the desktop leaves boxes to the kit's own wait.
#pragma once
#include <optional>
#include <string>

#include "kit/MessageBox.h"

namespace kit::detail {

// How the host answered a box it showed, or nothing when the kit is to show it.
std::optional<BoxAnswer> ShowBoxOnHost(const std::string& caption, const std::string& text);

}  // namespace kit::detail
