// The master level's scale, the same for every synthesiser the player drives.
#include <algorithm>
#include <cmath>

#include "midi/FluidEngine.h"

namespace midi {

namespace {

constexpr int kNormalMasterLevel = -39;
constexpr int kSilentLevel = -127;
constexpr float kMaxGain = 2.0f;

}  // namespace

float GainForMasterLevel(int level) {
    if (level <= kSilentLevel) {
        return 0.0f;  // a volume set to nothing is heard as nothing, not as a faint whisper
    }
    const int clamped = std::min(level, 0);
    const double db = clamped - kNormalMasterLevel;
    return std::min(kMaxGain, static_cast<float>(kNormalGain * std::pow(10.0, db / 20.0)));
}

}  // namespace midi
