// A SoundFont changed on disk while the music plays (a package removed or upgraded, a file copied
// over): the music goes on from the file that was opened, or, when that very file is cut short or
// written over, stops; the game never falls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "audio/MidiPlayer.h"
#include "midi/FluidEngine.h"
#include "midi/MidiFile.h"
#include "midi/Sequencer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Past the size above which samples are read only when an instrument is chosen.
constexpr std::uint64_t kBigSize = 33u << 20;

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

void SetLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// `sf2` with silence added after its own sample data until the file is `size` bytes. Sample
// headers point into the front of the sample chunk, so every instrument stays as it was. Empty
// when the layout is not the plain one (a sample chunk alone in its list).
std::string PaddedSoundFont(std::string sf2, std::uint64_t size) {
    for (std::size_t at = 12; at + 12 <= sf2.size();) {
        const std::uint32_t listSize = Le32(sf2, at + 4);
        if (sf2.compare(at, 4, "LIST") == 0 && sf2.compare(at + 8, 4, "sdta") == 0) {
            const std::size_t smpl = at + 12;
            const std::uint32_t smplSize = Le32(sf2, smpl + 4);
            if (sf2.compare(smpl, 4, "smpl") != 0 || 12 + smplSize != listSize ||
                smplSize % 2 != 0 || size <= sf2.size()) {
                return "";
            }
            const auto pad = static_cast<std::uint32_t>((size - sf2.size() + 1) & ~1ull);
            sf2.insert(smpl + 8 + smplSize, pad, '\0');
            SetLe32(sf2, smpl + 4, smplSize + pad);
            SetLe32(sf2, at + 4, listSize + pad);
            SetLe32(sf2, 4, Le32(sf2, 4) + pad);
            return sf2;
        }
        at += 8 + listSize + (listSize & 1);
    }
    return "";
}

// What happens to the SoundFont's path while the music plays, and whether the music goes on.
struct Change {
    const char* what;
    std::function<void(const fs::path&)> apply;
    bool musicGoesOn;
};

void CutShort(const fs::path& path) {
    fs::resize_file(path, fs::file_size(path) / 2);
}

void WriteOverInPlace(const fs::path& path) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string noise(1 << 20, '\x5A');
    for (off_t at = 0; at < static_cast<off_t>(kBigSize); at += static_cast<off_t>(noise.size())) {
        ASSERT_EQ(pwrite(fd, noise.data(), noise.size(), at), static_cast<ssize_t>(noise.size()));
    }
    close(fd);
}

const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        {"deleted", [](const fs::path& p) { fs::remove(p); }, true},
        {"replaced by another file",
         [](const fs::path& p) {
             test::WriteWhole(p.string() + ".new", "RIFF not a SoundFont at all");
             fs::rename(p.string() + ".new", p);
         },
         true},
        {"a pipe in its place",
         [](const fs::path& p) {
             fs::remove(p);
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         },
         true},
        {"a folder in its place",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         true},
        {"cut short", CutShort, false},
        {"cut short and grown back",
         [](const fs::path& p) {
             const std::uintmax_t size = fs::file_size(p);
             CutShort(p);
             fs::resize_file(p, size);
         },
         false},
        {"written over in place", WriteOverInPlace, false},
    };
    return changes;
}

class MidiSoundFontChangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (fs::exists(kSmallSoundFont)) {
            big_ = PaddedSoundFont(test::ReadWhole(kSmallSoundFont), kBigSize);
        }
    }
    void SetUp() override {
        if (big_.empty()) {
            GTEST_SKIP() << kSmallSoundFont << " is not installed (timgm6mb-soundfont)";
        }
    }
    // A fresh copy of the big SoundFont in the scratch folder.
    fs::path WriteBigSoundFont() {
        const fs::path path = dir_.path() / "big.sf2";
        fs::remove_all(path);
        test::WriteWhole(path, big_);
        return path;
    }

    static std::string big_;
    test::ScratchFolder dir_;
};

std::string MidiSoundFontChangeTest::big_;

// Loudness of a stretch of rendering.
double Rms(midi::Sequencer& sequencer, midi::Synth& synth, int blocks) {
    std::vector<float> left(4800);
    std::vector<float> right(4800);
    double sum = 0.0;
    for (int block = 0; block < blocks; ++block) {
        sequencer.Render(synth, left.data(), right.data(), 4800);
        for (int i = 0; i < 4800; ++i) {
            sum += left[i] * left[i] + right[i] * right[i];
        }
    }
    return std::sqrt(sum / (blocks * 9600.0));
}

TEST_F(MidiSoundFontChangeTest, ThePaddedSoundFontSoundsAsTheSmallOne) {
    EXPECT_GT(big_.size(), kBigSize - 1);
    auto song = midi::ReadMidiFile((test::SourceDir() / "res/bgm/seaward.mid").string());
    ASSERT_TRUE(song.has_value());
    const auto piece = std::make_shared<const midi::Song>(std::move(*song));
    double loudness[2] = {};
    const std::string paths[2] = {kSmallSoundFont, WriteBigSoundFont().string()};
    for (int i = 0; i < 2; ++i) {
        auto engine = midi::FluidEngine::Create({paths[i]});
        ASSERT_TRUE(engine) << paths[i];
        midi::Sequencer sequencer(midi::kSampleRate);
        sequencer.Play(piece, {}, *engine);
        loudness[i] = Rms(sequencer, *engine, 20);
    }
    EXPECT_GT(loudness[0], 0.01);
    EXPECT_NEAR(loudness[1], loudness[0], loudness[0] * 0.01);
}

// The synthesiser driven directly, block by block: each change comes between two boat starts,
// and the second start has FluidSynth read the instruments' samples again.
TEST_F(MidiSoundFontChangeTest, TheMusicGoesOnOrStopsButNeverReadsAChangedFile) {
    auto song = midi::ReadMidiFile((test::SourceDir() / "res/bgm/seaward.mid").string());
    ASSERT_TRUE(song.has_value());
    const auto piece = std::make_shared<const midi::Song>(std::move(*song));
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.what);
        const fs::path path = WriteBigSoundFont();
        auto engine = midi::FluidEngine::Create({path.string()});
        ASSERT_TRUE(engine);
        midi::Sequencer sequencer(midi::kSampleRate);
        sequencer.Play(piece, {}, *engine);
        ASSERT_GT(Rms(sequencer, *engine, 10), 0.01);

        change.apply(path);
        testing::internal::CaptureStderr();
        for (int start = 0; start < 3; ++start) {
            sequencer.Play(piece, {}, *engine);
            Rms(sequencer, *engine, 5);
        }
        const double after = Rms(sequencer, *engine, 10);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine->Stopped(), !change.musicGoesOn);
        if (change.musicGoesOn) {
            EXPECT_GT(after, 0.01);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(after, 0.0);
            EXPECT_NE(log.find("big.sf2 changed while the music played"), std::string::npos) << log;
        }
    }
}

}  // namespace
