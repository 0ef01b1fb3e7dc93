// Modal message boxes. Where no box can be shown (no display) the text goes to stderr; tests
// capture boxes instead of showing them.
#pragma once
#include <string>
#include <vector>

namespace kit {

// An error box with one OK button; blocks until dismissed. Owned by the game window when
// `ownedByWindow` and the window exists.
void ShowErrorBox(const std::string& caption, const std::string& text, bool ownedByWindow);

struct CapturedBox {
    std::string caption;
    std::string text;
    bool ownedByWindow = false;
};
void CaptureBoxes(bool enabled);
const std::vector<CapturedBox>& CapturedBoxes();
void ClearCapturedBoxes();

}  // namespace kit
