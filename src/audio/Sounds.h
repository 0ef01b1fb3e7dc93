// Sound effects as independent instances, started, steered and retired once per frame.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SoundInstance {
    std::int32_t handle = -1;
    double x = 0.0;
    double y = 0.0;
    std::int8_t dying = 0;
    double volume = 1.0;
    double pitch = 1.0;
    bool positional = false;
    bool started = false;
};

extern std::map<std::string, int> g_sounds;
extern std::vector<SoundInstance*> g_soundInstances;

bool LoadSounds();  // ./res/se/*.wav
// A positional instance at world (x, y); none when `name` was never loaded.
SoundInstance* PlaySound(const std::string& name, double x, double y, double spread, double volume,
                         double pitch);
// A non-positional instance, heard centred at full level; none when `name` was never loaded.
SoundInstance* StartSound(const std::string& name, double volume, double pitch, double spread);
// Once per frame: starts, pans, levels and retires the instances for a listener at world
// (listenerX, listenerY).
void UpdateSounds(double listenerX, double listenerY);
// Stops and frees every instance at once: at shutdown, and when a replay or test ends.
void ClearSoundInstances();

// The positional rules: pan of a sound dx pixels beside the screen centre, and the level factor
// times `volume` at `distance` pixels from it.
int PanForOffset(double dx);
double LevelForDistance(double distance, double volume);
