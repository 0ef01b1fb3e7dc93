// Placeholder until music lands.
#include "audio/Music.h"
MusicState::MusicState() { for (auto& slot : bgmSlots) slot = -1; }
MusicState g_music;
float g_focusDim = 0.0f;
bool LoadMusicList() { return true; }
bool PlayMusic(std::int32_t) { return true; }
void StopMusic() {}
void UpdateMusic() {}
