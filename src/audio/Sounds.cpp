#include "audio/Sounds.h"

#include <algorithm>
#include <cmath>

#include "base/FileList.h"
#include "base/Folders.h"
#include "base/Random.h"
#include "kit/Log.h"
#include "kit/Sound.h"

std::map<std::string, int> g_sounds;
std::vector<SoundInstance*> g_soundInstances;

namespace {

constexpr double kQuietRadius = 300.0;  // closer than this to the centre: centred, full level
constexpr double kPanRamp = 1000.0;     // beyond the quiet radius: pixels to reach full pan
constexpr double kFullPan = 10000.0;
constexpr double kLevelCentre = 400.0;  // the distance at which the fall-off starts from 1
constexpr double kLevelSpan = 3000.0;
constexpr double kLayerVolumePerUnit = 128.0;

SoundInstance* CreateInstance(const std::string& name, double x, double y, double spread,
                              double volume, double pitch, bool positional) {
    const auto loaded = g_sounds.find(name);
    if (loaded == g_sounds.end()) {
        return nullptr;
    }
    if (spread > 0.0) {
        pitch *= 1.0 + RandomRange(-spread, spread);
    }
    auto* instance = new SoundInstance();
    instance->handle = loaded->second == -1 ? -1 : kit::CopySound(loaded->second);
    instance->x = x;
    instance->y = y;
    instance->volume = volume;
    instance->pitch = pitch;
    instance->positional = positional;
    g_soundInstances.push_back(instance);
    return instance;
}

}  // namespace

int PanForOffset(double dx) {
    if (std::fabs(dx) <= kQuietRadius) {
        return 0;
    }
    const double t = (std::fabs(dx) - kQuietRadius) / kPanRamp;
    const double side = dx < 0.0 ? -1.0 : 1.0;
    return static_cast<int>(side * std::ceil(t * t * kFullPan));
}

// The distance fall-off is worked in single precision, as the level has always been.
double LevelForDistance(double distance, double volume) {
    if (distance <= kQuietRadius) {
        return volume;
    }
    const double spread = (distance - kLevelCentre) / kLevelSpan;
    const float w = static_cast<float>(spread * spread);
    float factor = 1.0f / (w + 1.0f);
    if (factor < 0.0f) {
        factor = 0.0f;
    }
    return factor * volume;
}

namespace {

bool NeedsFinishCheck(SoundInstance& instance, double listenerX, double listenerY) {
    double level = instance.volume;
    if (instance.positional) {
        const double dx = instance.x - listenerX;
        const double dy = instance.y - listenerY;
        kit::SetSoundPan(PanForOffset(dx), instance.handle);
        level = LevelForDistance(std::sqrt(dx * dx + dy * dy), instance.volume);
    } else if (instance.started) {
        return true;
    }
    kit::SetSoundVolume(static_cast<int>(std::ceil(level * kLayerVolumePerUnit)), instance.handle);
    if (!instance.started) {
        const int frequency = kit::GetSoundFrequency(instance.handle);
        kit::SetSoundFrequency(static_cast<int>(std::floor(frequency * instance.pitch + 0.5)),
                               instance.handle);
        kit::PlaySoundInBackground(instance.handle);
        instance.started = true;
        return false;
    }
    return true;
}

void UpdateInstance(SoundInstance& instance, double listenerX, double listenerY) {
    if (NeedsFinishCheck(instance, listenerX, listenerY) &&
        kit::IsSoundPlaying(instance.handle) != 1 && instance.dying == 0) {
        instance.dying = 1;
    }
}

}  // namespace

bool LoadSounds() {
    CFileList list;
    list.Scan(ResPath("se"), "*.wav");
    for (std::string path = list.Next(); !path.empty(); path = list.Next()) {
        const std::string key = FileKey(path);
        const int handle = kit::LoadSound(path);
        // The first file of a key wins; a later one stays loaded, never heard.
        g_sounds.emplace(key, handle);
        if (handle == -1) {
            kit::LogLine("▽OOPS▽ SE: " + key + " を読み込めない！\n");
        }
    }
    return true;
}

SoundInstance* PlaySound(const std::string& name, double x, double y, double spread, double volume,
                         double pitch) {
    return CreateInstance(name, x, y, spread, volume, pitch, true);
}

SoundInstance* StartSound(const std::string& name, double volume, double pitch, double spread) {
    return CreateInstance(name, 0.0, 0.0, spread, volume, pitch, false);
}

// Retired instances sit out two passes so that holders see `dying` before the record goes.
void UpdateSounds(double listenerX, double listenerY) {
    // Kept instances close up as the list is walked: a boat among many souls can have thousands
    // playing, and erasing them one by one would move the rest of the list each time.
    std::size_t kept = 0;
    for (SoundInstance* instance : g_soundInstances) {
        if (instance->dying == 0) {
            UpdateInstance(*instance, listenerX, listenerY);
        } else if (instance->dying <= 2) {
            ++instance->dying;
        } else {
            kit::DeleteSound(instance->handle);
            delete instance;
            continue;
        }
        g_soundInstances[kept++] = instance;
    }
    g_soundInstances.resize(kept);
}

void ClearSoundInstances() {
    for (SoundInstance* instance : g_soundInstances) {
        kit::DeleteSound(instance->handle);
        delete instance;
    }
    g_soundInstances.clear();
}
