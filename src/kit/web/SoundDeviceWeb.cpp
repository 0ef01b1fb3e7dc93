// The page's side of the sound device. SDL plays through the page's audio context, which a
// browser holds suspended until the player first clicks, taps or presses a key: until then the
// voices go on by the clock, silently, as without a sound card, so that the effects of the first
// seconds do not all sound at once at the first click.
#include <emscripten.h>

#include "kit/KitState.h"
#include "kit/SoundDevice.h"

// clang-format off
EM_JS(int, PageAudioRunning, (), {
    const sdl = Module['SDL2'];
    return sdl && sdl.audioContext && sdl.audioContext.state === 'running' ? 1 : 0;
});
// clang-format on

namespace kit::detail {

// A page has no ALSA to quieten: nothing is opened, so nothing is closed.
QuietAlsa::QuietAlsa() : library_(nullptr) {}

QuietAlsa::~QuietAlsa() {
    static_cast<void>(library_);
}

bool DeviceFeedsVoices() {
    return g_kit.sound.device != nullptr && PageAudioRunning() != 0;
}

}  // namespace kit::detail
