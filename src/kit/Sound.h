// Sound effects: decoded samples behind int handles, copies that share the samples with their
// own volume, pan, rate and play state, and our own software mixer. -1 means no sound; calls
// given -1 do nothing and return -1. Without a sound card every call still works, silently.
#pragma once
#include <string>

namespace kit {

int LoadSound(const std::string& path);
int CopySound(int sound);
// pan -10000..10000 (clamped): the channel opposite the sign is attenuated by |pan|/100 dB.
int SetSoundPan(int pan, int sound);
// volume 0..255: 50*log10(v/255) dB, 256+ acts as 255, 0 and below silent, floor -100 dB.
int SetSoundVolume(int volume, int sound);
int GetSoundFrequency(int sound);
int SetSoundFrequency(int frequency, int sound);
// Starts from the beginning and returns at once; no looping.
int PlaySoundInBackground(int sound);
// 1 while playing, 0 when finished, -1 for an invalid handle.
int IsSoundPlaying(int sound);
int DeleteSound(int sound);

// The one-off slot used by error reports: loading a new one releases the previous one.
int PlayOneOffSound(const std::string& path);
bool IsOneOffSoundPlaying();

// Pausing holds every voice where it is (silent, not advanced); resuming goes on from there.
// Sounds started while paused wait too.
void SetSoundsPaused(bool paused);
bool SoundsPaused();
// The level of all effects together, 0..100 %, on top of each voice's own volume, on the
// curve below.
void SetEffectsVolume(int percent);
// The volume settings' curve, music and effects alike: the ear hears loudness in decibels, so
// equal steps of the setting are equal steps in dB, 4 dB a step of ten from 0 dB at 100 % down
// to -36 dB at 10 %; 0 % is silent.
constexpr double kVolumeDbPerPercent = 0.4;
double VolumeSettingDecibels(int percent);  // percent 1..100; clamped into it
float VolumeSettingGain(int percent);       // the amplitude factor; 0 at 0 % and below

// The mixer: renders `frames` stereo float frames (interleaved L, R) at MixRate(), advancing
// every playing voice. The device callback calls it; tests call it directly.
constexpr int kMixRate = 48000;
void MixAudio(float* out, int frames);
// True when a sound card is being fed; otherwise the kit advances voices by the clock.
bool HasAudioDevice();

}  // namespace kit
