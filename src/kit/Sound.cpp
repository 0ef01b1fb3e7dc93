// Placeholder until the mixer lands.
#include "kit/Sound.h"
#include "kit/SoundDevice.h"
namespace kit {
int LoadSound(const std::string&) { return -1; }
int CopySound(int) { return -1; }
int SetSoundPan(int, int) { return -1; }
int SetSoundVolume(int, int) { return -1; }
int GetSoundFrequency(int) { return -1; }
int SetSoundFrequency(int, int) { return -1; }
int PlaySoundInBackground(int) { return -1; }
int IsSoundPlaying(int) { return -1; }
int DeleteSound(int) { return -1; }
int PlayOneOffSound(const std::string&) { return -1; }
bool IsOneOffSoundPlaying() { return false; }
void MixAudio(float* out, int frames) { for (int i = 0; i < frames * 2; ++i) out[i] = 0.0f; }
bool HasAudioDevice() { return false; }
namespace detail {
void StartAudio(bool) {}
void StopAudio() {}
void AdvanceSilentMixer() {}
}  // namespace detail
}  // namespace kit
