// Internal to the kit: how the lifetime code drives the mixer's device.
#pragma once

namespace kit::detail {

// Opens the audio device unless headless; a missing sound card leaves the mixer silent.
void StartAudio(bool headless);
void StopAudio();
// Without a device feeding the voices, advances playing voices by the time the clock says has
// passed.
void AdvanceSilentMixer();
// Whether the device is taking sound from the mixer now (SoundDevice.cpp, SoundDeviceWeb.cpp).
bool DeviceFeedsVoices();

}  // namespace kit::detail
