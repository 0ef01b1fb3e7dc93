// Small hostile files that fuzzing turned up, each at the layer that must cope with it: WAV
// headers claiming more than the file holds, MIDI files whose timing goes nowhere, and draws
// aimed far outside the picture; and things in an asset's place that are no asset file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FifoSupport.h"
#include "TestSupport.h"
#include "kit/Draw.h"
#include "kit/Image.h"
#include "kit/Kit.h"
#include "kit/Sound.h"
#include "kit/Text.h"
#include "midi/MidiFile.h"

namespace {

// `name` inside the scratch folder.
std::string At(const test::ScratchFolder& dir, const char* name) {
    return (dir.path() / name).string();
}

// Overwrites four bytes in place, lowest first, so `bytes` must already reach past at + 3. For
// example 8000, which is 0x1F40, becomes 40 1F 00 00.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int n = 0; n < 4; ++n) {
        bytes[at + n] = char(value >> (8 * n));
    }
}

// An 8-bit mono WAV with `frames` samples, whose RIFF and data lengths can be made to lie.
std::string Wav(int frames, std::uint32_t riffLength, std::uint32_t dataLength) {
    // The header takes 44 bytes: RIFF length at 4, format chunk length at 16, its fields from 20,
    // data length at 40, samples from 44. 0x80 is the middle of the unsigned 8-bit range, so the
    // sound is silence.
    std::string bytes = std::string("RIFF") + "    " + "WAVEfmt " + std::string(4, '\0') +
                        std::string(16, '\0') + "data" + std::string(4, '\0') +
                        std::string(frames, '\x80');
    PutLe32(bytes, 4, riffLength);
    PutLe32(bytes, 16, 16);
    // Only the low byte of each 16-bit field is set; the high byte is already zero.
    bytes[20] = 1;             // PCM
    bytes[22] = 1;             // mono
    PutLe32(bytes, 24, 8000);  // frames per second
    PutLe32(bytes, 28, 8000);  // bytes per second
    bytes[32] = 1;             // block align
    bytes[34] = 8;             // bits
    PutLe32(bytes, 40, dataLength);
    return bytes;
}

TEST(BadInputWavTest, LengthsThatLieLoadWhatTheFileHolds) {
    const test::ScratchFolder dir;
    // The honest RIFF length is the file size less the first 8 bytes: 44 + 400 - 8 = 436. The lies
    // aim at the arithmetic: 0xF5020227 is negative as a signed 32-bit number, and 0xFFFFFFF0 plus
    // the 44 header bytes wraps round to 28.
    const struct {
        const char* name;
        std::uint32_t riffLength;
        std::uint32_t dataLength;
    } cases[] = {
        {"honest", 36 + 400, 400},
        {"data claims 4 GB", 36 + 400, 0xF5020227u},
        {"both claim the most there is", 0xFFFFFFFFu, 0xFFFFFFF0u},
        {"data cut short", 36 + 400, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, closed at the end of this statement, so the whole file is
        // written before LoadSound opens it.
        std::ofstream(At(dir, "lying.wav"), std::ios::binary)
            << Wav(400, c.riffLength, c.dataLength);
        const int sound = kit::LoadSound(At(dir, "lying.wav"));
        ASSERT_NE(sound, -1);
        EXPECT_EQ(kit::GetSoundFrequency(sound), 8000);
        EXPECT_EQ(kit::PlaySoundInBackground(sound), 0);
        EXPECT_EQ(kit::IsSoundPlaying(sound), 1) << "the 400 frames that are there play";
        kit::DeleteSound(sound);
    }
}

// Refusing the file and loading it are both accepted. What must not happen is a sound without
// samples that counts as playing.
TEST(BadInputWavTest, AnEmptyDataChunkIsASilentSound) {
    const test::ScratchFolder dir;
    std::ofstream(At(dir, "empty.wav"), std::ios::binary) << Wav(0, 36, 0);
    const int sound = kit::LoadSound(At(dir, "empty.wav"));
    if (sound != -1) {
        kit::PlaySoundInBackground(sound);
        EXPECT_EQ(kit::IsSoundPlaying(sound), 0);
        kit::DeleteSound(sound);
    }
}

TEST(BadInputWavTest, FloatSamplesThatAreNoSoundMixAsSilenceOrFullScale) {
    const test::ScratchFolder dir;
    // Only the header is wanted here. Its fields are changed to 32-bit float below, and both
    // lengths are filled in once the samples are attached.
    std::string bytes = Wav(0, 0, 0);
    bytes[20] = 3;  // IEEE float
    // One channel of 4 bytes makes a 4-byte frame, and 8000 frames of that make 32000 bytes per
    // second.
    bytes[32] = 4;
    bytes[34] = 32;
    PutLe32(bytes, 28, 32000);
    // Not a number and infinity have no loudness at all, while -1e30 and 5 are finite but far
    // beyond full scale. A check for finite values alone would let the last two through.
    const float samples[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -1e30f, 5.0f};
    std::string data(reinterpret_cast<const char*>(samples), sizeof samples);
    // Eight rounds of four samples give 32 frames or 128 bytes, so the file is 172 bytes long,
    // with a RIFF length of 164 and a data length of 128.
    for (int n = 0; n < 8; ++n) {
        bytes += data;
    }
    PutLe32(bytes, 4, std::uint32_t(bytes.size() - 8));
    PutLe32(bytes, 40, std::uint32_t(bytes.size() - 44));
    std::ofstream(At(dir, "float.wav"), std::ios::binary) << bytes;
    const int sound = kit::LoadSound(At(dir, "float.wav"));
    ASSERT_NE(sound, -1);
    kit::PlaySoundInBackground(sound);
    // The mixer writes two channels, so 64 frames need 128 floats.
    std::vector<float> out(2 * 64);
    kit::MixAudio(out.data(), 64);
    for (float sample : out) {
        ASSERT_TRUE(std::isfinite(sample));
        EXPECT_LE(std::abs(sample), 1.0f);
    }
    kit::DeleteSound(sound);
}

// A single-track file of format 0 with the given division. MIDI stores numbers highest byte first,
// the reverse of WAV. The track length is the true one, so only the division and the track's own
// deltas can be bad.
std::vector<std::uint8_t> Midi(std::uint16_t division, const std::vector<std::uint8_t>& track) {
    std::vector<std::uint8_t> bytes = {'M',
                                       'T',
                                       'h',
                                       'd',
                                       0,
                                       0,
                                       0,
                                       6,
                                       0,
                                       0,
                                       0,
                                       1,
                                       std::uint8_t(division >> 8),
                                       std::uint8_t(division)};
    const std::uint32_t length = std::uint32_t(track.size());
    const std::uint8_t header[] = {'M',
                                   'T',
                                   'r',
                                   'k',
                                   std::uint8_t(length >> 24),
                                   std::uint8_t(length >> 16),
                                   std::uint8_t(length >> 8),
                                   std::uint8_t(length)};
    bytes.insert(bytes.end(), std::begin(header), std::end(header));
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

TEST(BadInputMidiTest, TimingThatGoesNowhereIsRejectedAndGoodTimingKept) {
    // A note starts at tick 0 and ends 0x60 = 96 ticks later, followed by the end of the track. At
    // 96 ticks to the quarter note that is one beat.
    const std::vector<std::uint8_t> note = {0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    // Two deltas of 0x0FFFFFFF ticks, seventeen times over: past the 32-bit tick counter.
    std::vector<std::uint8_t> endless;
    // Each round adds one delta, the four bytes FF FF FF 7F being 268435455 ticks, and a note.
    // Sixteen rounds come to 4294967280, just below the 32-bit limit of 4294967295; the
    // seventeenth goes past it.
    for (int n = 0; n < 17; ++n) {
        endless.insert(endless.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
    }
    // A division with its top bit set means time code: the high byte is the negated frame rate and
    // the low byte the ticks per frame. 0xE7 is -25 and 0x28 is 40, so 0xE728 gives 1000 ticks per
    // second. 0xE700 gives none, and turning ticks into seconds would divide by zero.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"quarter-note ticks", Midi(96, note), true},
        {"25 frames of 40 ticks", Midi(0xE728, note), true},
        {"time code without ticks per frame", Midi(0xE700, note), false},
        {"ticks past the counter", Midi(96, endless), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<midi::Song> song = midi::ParseMidi(c.bytes);
        ASSERT_EQ(song.has_value(), c.accepted);
        if (song) {
            // The two events are the note's start and end; the end-of-track mark is not counted
            // among them.
            ASSERT_EQ(song->events.size(), 2u);
            EXPECT_TRUE(std::isfinite(song->lengthSeconds));
            EXPECT_GT(song->events[1].seconds, 0.0);
            EXPECT_LE(song->events[1].seconds, song->lengthSeconds);
        }
    }
}

// A FIFO would hold start-up until someone writes to it, and /dev/zero never ends.
TEST(BadInputAssetTest, LoadersRefuseFifosAndEndlessFilesWithoutWaiting) {
    const test::ScratchFolder dir;
    const struct {
        const char* name;
        std::function<bool(const std::string&)> loads;
    } loaders[] = {
        {"sound",
         [](const std::string& path) {
             const int sound = kit::LoadSound(path);
             kit::DeleteSound(sound);
             return sound != -1;
         }},
        {"image", [](const std::string& path) { return kit::LoadImage(path) != -1; }},
        {"font file", [](const std::string& path) { return kit::RegisterFontFile(path); }},
        {"font", [](const std::string& path) { return kit::CreateFont(path, 18) != -1; }},
    };
    for (const auto& loader : loaders) {
        SCOPED_TRACE(loader.name);
        ASSERT_TRUE(test::MakeFifo(At(dir, "fifo")));
        {
            // The guard has to be in place before the loader runs. A loader that waits and is then
            // released would also return failure, so the result alone is not enough and the guard
            // is asked as well.
            test::FifoGuard guard(At(dir, "fifo"));
            EXPECT_FALSE(loader.loads(At(dir, "fifo")));
            EXPECT_FALSE(guard.FreedAReader()) << "the loader waited on the FIFO";
        }
        // The link from the previous loader must go first, as create_symlink throws when the name
        // is taken. On the first round there is nothing to remove, which is no error.
        std::filesystem::remove(At(dir, "zero"));
        std::filesystem::create_symlink("/dev/zero", At(dir, "zero"));
        EXPECT_FALSE(loader.loads(At(dir, "zero")));
    }
}

// Our art is at most 1024 pixels a side; past 4096 a picture is refused before its pixels are
// allocated.
TEST(BadInputPngTest, PicturesWiderOrTallerThan4096AreRefused) {
    const test::ScratchFolder dir;
    // Each side is tried at the limit and one past it, with the other side tiny, so a check on the
    // area alone would not pass.
    const struct {
        int width;
        int height;
        bool loads;
    } cases[] = {{4096, 2, true}, {2, 4096, true}, {4097, 1, false}, {1, 4097, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<std::uint32_t> pixels(std::size_t(c.width) * c.height, 0xFF204080u);
        ASSERT_TRUE(kit::WritePng(At(dir, "side.png"), pixels.data(), c.width, c.height));
        const int image = kit::LoadImage(At(dir, "side.png"));
        EXPECT_EQ(image != -1, c.loads);
        int width = 0;
        if (image != -1) {
            kit::GetImageSize(image, &width, nullptr);
            EXPECT_EQ(width, c.width);
        }
    }
}

TEST(BadInputDrawTest, ImagesAimedFarOutsideDrawNothingAndNearOnesStillDraw) {
    const test::ScratchFolder dir;
    const std::uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    ASSERT_TRUE(kit::WritePng(At(dir, "white.png"), white, 2, 2));
    const int image = kit::LoadImage(At(dir, "white.png"));
    ASSERT_NE(image, -1);
    kit::ClearBackBuffer();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -2147483249 lies 399 above the smallest int and 2147483000 lies 647 below the largest, so
    // subtracting or adding a few hundred pixels to clip or centre would overflow. Having nothing
    // in view still counts as success, hence 0.
    EXPECT_EQ(kit::DrawImageMirrored(-2147483249, 100, image, true), 0);
    EXPECT_EQ(kit::DrawImageMirrored(2147483000, 100, image, true), 0);
    // 3e38 is a finite float but far outside the range of int, where a conversion is undefined. It
    // needs a range check just as infinity and not-a-number do.
    EXPECT_EQ(kit::DrawImageCentred(3e38f, 300.0f, 1.0, 0.0, image, true, false), 0);
    EXPECT_EQ(kit::DrawImageCentred(inf, 300.0f, 1.0, 0.0, image, true, false), 0);
    EXPECT_EQ(kit::DrawImageCentred(nan, nan, 1.0, 0.0, image, true, false), 0);
    EXPECT_EQ(kit::DrawImageStretched(400, 0, 2147483647, 20, image, true), 0);

    std::vector<std::uint32_t> pixels(800 * 600);
    // A turned image whose corner pokes in from just outside still draws.
    kit::ClearBackBuffer();
    // The 2-pixel image grows to 40 a side and is turned by 45 degrees, so its corner lies about
    // 28 pixels from the centre. With the centre at x = -9 it reaches to about x = 19, which
    // covers the pixel read at (2, 300).
    EXPECT_EQ(kit::DrawImageCentred(-9.0f, 300.0f, 20.0, 0.785398, image, true, false), 0);
    ASSERT_TRUE(kit::ReadBackBuffer(pixels.data()));
    EXPECT_EQ(pixels[300 * 800 + 2] & 0xFFFFFF, 0xFFFFFFu);
    kit::ClearBackBuffer();
}

}  // namespace
