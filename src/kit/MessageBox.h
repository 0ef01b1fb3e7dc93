// Modal message boxes, drawn by the kit itself with the game's font: over the last picture in
// the game's window when it is open, in a small window of their own otherwise; a page draws its
// own (kit/HostBox.h). The text always
// goes to stderr too; with no display that is all there is. Tests capture boxes instead of
// showing them (kit/TestHooks.h).
#pragma once
#include <string>

namespace kit {

// How a box ended.
enum class BoxAnswer {
    Ok,          // Enter, Space, Escape, a click on the box, a pad button, or its window closed
    Quit,        // the game's window was closed or a quit signal came: the run should end
    NotShown,    // no display, no font, or captured: the text went to stderr only
    Unanswered,  // a test's wait ran out
    Held,        // shown by a host that cannot wait (a page): its passes wait while the box is up
};

// An error box with one OK button; blocks until answered, where the host lets the game wait (in a
// page the box is the page's panel and this returns at once: Held). A quit while it is up is left
// standing for the game's next ProcessMessages. `ownedByWindow` marks a box the running game
// put up (tests look at it); a box is shown in the game's window whenever that is open.
BoxAnswer ShowErrorBox(const std::string& caption, const std::string& text, bool ownedByWindow);

// The game's own font, tried before the system's: "./res/font/Mplus1-SemiBold.otf" unless set.
// The kit cannot see the game's folders, so whoever moves res/ names the font here too.
void SetBoxFontFile(std::string path);

}  // namespace kit
