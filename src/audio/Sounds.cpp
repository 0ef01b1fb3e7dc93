// Placeholder until sound effects land.
#include "audio/Sounds.h"
std::map<std::string, int> g_sounds;
std::vector<SoundInstance*> g_soundInstances;
bool LoadSounds() { return true; }
SoundInstance* PlaySound(const std::string&, double, double, double, double, double) { return nullptr; }
SoundInstance* StartSound(const std::string&, double, double, double) { return nullptr; }
void UpdateSounds() {}
