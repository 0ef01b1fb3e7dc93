// Where the General MIDI SoundFont may be found, best first.
#pragma once
#include <string>
#include <vector>

namespace midi {

// ROWCRAFT_SOUNDFONT, then ./res/bgm/*.sf2, then the system's places (default-GM.sf2 first)
// unless ROWCRAFT_SOUNDFONT_NO_SYSTEM=1 keeps the search to the first two.
std::vector<std::string> SoundFontCandidates();

// Whether a file is laid out as a SoundFont: a regular file holding a RIFF 'sfbk' form, whole,
// with its INFO, sample and preset lists. Reads a few dozen bytes, so a large SoundFont is judged
// at once, and never waits on a pipe or device.
bool LooksLikeSoundFont(const std::string& path);

}  // namespace midi
