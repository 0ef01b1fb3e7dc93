// Modal message boxes. Where no box can be shown (no display) the text goes to stderr; tests
// capture boxes instead of showing them (kit/TestHooks.h).
#pragma once
#include <string>

namespace kit {

// An error box with one OK button; blocks until dismissed. Owned by the game window when
// `ownedByWindow` and the window exists.
void ShowErrorBox(const std::string& caption, const std::string& text, bool ownedByWindow);

}  // namespace kit
