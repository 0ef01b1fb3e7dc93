// Sounds decoded from any bytes, copied, re-pitched with a rate from the input, and mixed.
#include <cstring>
#include <vector>

#include <string>

#include "FuzzSupport.h"
#include "base/Folders.h"
#include "kit/Kit.h"
#include "kit/Sound.h"

namespace {

constexpr int kBlockFrames = 512;
constexpr int kBlocks = 4;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseScratchFolder({"res"});
    kit::Config config;
    config.headless = true;
    if (!kit::Init(config)) {
        fuzz::Fail("the headless kit did not start");
    }
    return 0;
}

// The last four bytes pick the playback rate; the whole input is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Stays 0 for an input shorter than four bytes; otherwise it can be any 32-bit value, negative
    // ones included.
    std::int32_t frequency = 0;
    if (size >= sizeof frequency) {
        std::memcpy(&frequency, data + size - sizeof frequency, sizeof frequency);
    }
    static const std::string file = ResPath("sound.wav");
    fuzz::WriteInput(file, data, size);
    const int sound = kit::LoadSound(file);
    if (sound == -1) {
        return 0;
    }
    const int copy = kit::CopySound(sound);
    if (copy == -1) {
        fuzz::Fail("a loaded sound could not be copied");
    }
    kit::SetSoundFrequency(frequency, copy);
    // The remainder keeps its sign, so the pan lies in -20000 to 20000: 50000 gives 9998, and
    // -50000 gives -9998.
    kit::SetSoundPan(frequency % 20001, copy);
    kit::PlaySoundInBackground(copy);
    // Two floats for each frame, 1024 in all, used again for every block.
    std::vector<float> out(kBlockFrames * 2);
    for (int block = 0; block < kBlocks; ++block) {
        kit::MixAudio(out.data(), kBlockFrames);
        for (float sample : out) {
            // Negated so that NaN, which fails both comparisons, is caught along with infinities
            // and runaway values.
            if (!(sample > -1e6f && sample < 1e6f)) {
                fuzz::Fail("the mixer produced a sample that is not a plain number");
            }
        }
    }
    // The kit is started once and outlives each input, so both sounds are given back here or they
    // would pile up over a long run. A sound longer than the 2048 frames mixed is deleted before
    // it has played out.
    kit::DeleteSound(copy);
    kit::DeleteSound(sound);
    return 0;
}
