// Where the General MIDI SoundFont may be found, best first.
#pragma once
#include <string>
#include <vector>

namespace midi {

// ROWCRAFT_SOUNDFONT, then ./res/bgm/*.sf2, then the system's places (default-GM.sf2 first)
// unless ROWCRAFT_SOUNDFONT_NO_SYSTEM=1 keeps the search to the first two.
std::vector<std::string> SoundFontCandidates();

}  // namespace midi
