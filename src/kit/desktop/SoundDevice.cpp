// The desktop's side of the sound device: ALSA kept quiet, and a device that, once open, always
// takes what the mixer gives.
#include <dlfcn.h>

#include "kit/KitState.h"
#include "kit/SoundDevice.h"

namespace kit::detail {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

QuietAlsa::QuietAlsa() : library_(dlopen("libasound.so.2", RTLD_LAZY)) {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    void* symbol = library_ ? dlsym(library_, "snd_lib_error_set_handler") : nullptr;
    if (symbol != nullptr) {
        reinterpret_cast<SetHandler>(symbol)(IgnoreAlsaError);
    }
}

QuietAlsa::~QuietAlsa() {
    if (library_ != nullptr) {
        dlclose(library_);
    }
}

bool DeviceFeedsVoices() {
    return g_kit.sound.device != nullptr;
}

}  // namespace kit::detail
