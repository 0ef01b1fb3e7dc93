// Where the General MIDI SoundFont may be found, best first.
#pragma once
#include <string>
#include <vector>

namespace midi {

// ROWCRAFT_SOUNDFONT, then the game's music folder's *.sf2 (./res/bgm, as the game is run from
// its own folder), then the system's places (default-GM.sf2 first) unless
// ROWCRAFT_SOUNDFONT_NO_SYSTEM=1 keeps the search to the first two.
std::vector<std::string> SoundFontCandidates(const std::string& musicFolder = "./res/bgm");

// Whether a file is laid out as a SoundFont: a regular file holding a RIFF 'sfbk' form, whole,
// with its INFO, sample and preset lists. Reads a few dozen bytes, so a large SoundFont is judged
// at once, and never waits on a pipe or device.
bool LooksLikeSoundFont(const std::string& path);

}  // namespace midi
