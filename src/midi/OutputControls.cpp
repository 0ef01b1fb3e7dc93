// What the player asks of an output, the same on every platform: it goes to the performer, which
// the platform's own file feeds with blocks of sound.
#include <memory>
#include <utility>

#include "midi/Output.h"

namespace midi {

void Output::Play(std::shared_ptr<const Song> song, const PlayOptions& options) {
    performer_.Play(std::move(song), options);
}

void Output::Stop() {
    performer_.Stop();
}

void Output::SetGain(float gain) {
    performer_.SetGain(gain);
}

}  // namespace midi
