// Background music through our MIDI player library, loaded at run time from beside the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/TextLines.h"

struct MusicState {
    std::int32_t bgmSlots[256];  // -1 not registered, -2 registered
    std::int32_t currentBgm = 0;
    float baseVolume = 0.7f;
    float focusDim = 0.0f;    // 0 while the window is active, rising to 1 while it is not
    float holdDim = 0.0f;     // 0 while playing, rising to 1 while paused
    bool held = false;        // paused: the music dims a little, it does not go away
    int volumePercent = 100;  // the player's setting, on top of baseVolume
    MusicState();
};
extern MusicState g_music;

bool LoadMusicList();  // ./res/bgm/list.ini
// How the music list is cut into lines: only CR LF ends a line (a bare LF or CR stays in it), a
// line longer than 255 bytes goes on as the next one, and a file larger than an asset may be is
// not read at all.
LineRules MusicListRules();
// The lines of a music list, each cut at a NUL byte; none when the file cannot be read, and a
// refusal (no plain file, too large) leaves a line in the log.
std::vector<std::string> ReadMusicList(const std::string& path);
bool PlayMusic(std::int32_t id);
void StopMusic();
void UpdateMusic();
// While held (the game paused), the music fades down by kHeldMusicDb and comes back on release.
constexpr int kHeldMusicDb = -12;
void HoldMusic(bool held);
// The player's music level, 0..100 % on the settings' curve (kit/Sound.h); applied at the next
// UpdateMusic. 0 % is silence.
void SetMusicVolume(int percent);
// The master level UpdateMusic sends for the state as it stands; kSilentMasterLevel is silence.
constexpr int kSilentMasterLevel = -127;
int MusicMasterLevel();
// The music state as at program start: nothing registered, nothing playing, no dimming.
void ResetMusic();
// Counts every piece as registered, so that runs without a player library (replays, the soak)
// never stop for the missing-piece box.
void MarkAllMusicRegistered();
