// What the MIDI player never waits for: the game's calls for the audio thread, and file reads for
// a pipe. Each wait that should not happen is broken after a long while by a helper that notes
// it had to, so a fault fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "midi/MidiFile.h"
#include "midi/Performer.h"
#include "midi/SoundFonts.h"

namespace {

constexpr auto kDeadlockBreak = std::chrono::seconds(10);

// Runs `rescue` on a thread of its own unless Finish comes first (within kDeadlockBreak).
class Rescuer {
public:
    explicit Rescuer(std::function<void()> rescue)
        : thread_([this, rescue = std::move(rescue)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!wake_.wait_for(lock, kDeadlockBreak, [this] { return finished_; })) {
                  rescued_ = true;
                  rescue();
              }
          }) {}
    ~Rescuer() { Finish(); }
    // True when the rescue had to run.
    bool Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return rescued_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

// A synthesiser whose next Render stops mid-block until the test lets it go on.
class HeldSynth : public midi::Synth {
public:
    void Send(const midi::MidiEvent& event) override { sent.push_back(event); }
    void Render(float* left, float* right, int frames) override {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!holdNext_) {
            return;
        }
        holdNext_ = false;
        held_ = true;
        wake_.notify_all();
        // The long wait only breaks a deadlock; the test lets go long before.
        releasedByTest_ = wake_.wait_for(lock, kDeadlockBreak, [this] { return released_; });
        held_ = false;
    }
    void Silence() override { ++silences; }
    void ResetChannels() override {}
    void SetGain(float value) override { gain = value; }

    void HoldNextRender() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdNext_ = true;
        released_ = false;
    }
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return held_; });
    }
    bool IsHeld() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    bool ReleasedByTest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return releasedByTest_;
    }

    std::vector<midi::MidiEvent> sent;
    int silences = 0;
    float gain = -1.0f;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool holdNext_ = false;
    bool held_ = false;
    bool released_ = false;
    bool releasedByTest_ = false;
};

std::shared_ptr<const midi::Song> OneNote(std::uint8_t key) {
    auto song = std::make_shared<midi::Song>();
    song->events = {{0.0, 0x90, key, 100}, {0.5, 0x80, key, 0}};
    song->lengthSeconds = 0.5;
    return song;
}

TEST(MidiPerformer, TheGamesCallsCompleteWhileTheAudioThreadIsHeldMidBlock) {
    midi::Performer performer(48000);
    HeldSynth synth;
    std::vector<float> left(64);
    std::vector<float> right(64);
    performer.Play(OneNote(60), {});
    synth.HoldNextRender();
    std::thread audio([&] { performer.Render(synth, left.data(), right.data(), 64); });
    synth.WaitUntilHeld();

    // A frame's worth of the game's calls, and a piece changed twice over.
    performer.SetGain(0.5f);
    performer.Stop();
    performer.Play(OneNote(62), {});
    performer.SetGain(0.25f);
    performer.Play(OneNote(64), {});
    const bool stillHeld = synth.IsHeld();
    synth.Release();
    audio.join();
    EXPECT_TRUE(stillHeld);
    EXPECT_TRUE(synth.ReleasedByTest()) << "the game's calls waited for the audio thread";

    // The next block takes them up: the last gain, and the last piece from its start.
    ASSERT_EQ(synth.sent.size(), 1u);
    const int silences = synth.silences;
    performer.Render(synth, left.data(), right.data(), 64);
    EXPECT_EQ(synth.gain, 0.25f);
    EXPECT_EQ(synth.silences, silences + 1);
    ASSERT_EQ(synth.sent.size(), 2u);
    EXPECT_EQ(synth.sent[1].data1, 64);

    performer.Stop();
    for (int block = 0; block < 750; ++block) {  // a second, past the note's end
        performer.Render(synth, left.data(), right.data(), 64);
    }
    EXPECT_EQ(synth.sent.size(), 2u);
}

// A minimal RIFF chunk: tag, little-endian size, body, and the pad byte of an odd body.
std::string RiffChunk(const std::string& tag, const std::string& body) {
    std::string out = tag;
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift : {0, 8, 16, 24}) {
        out.push_back(static_cast<char>(size >> shift));
    }
    out += body;
    if (body.size() % 2 == 1) {
        out.push_back('\0');
    }
    return out;
}

std::string SoundFontLayout(const std::vector<std::string>& lists) {
    std::string body = "sfbk";
    for (const std::string& list : lists) {
        body += RiffChunk("LIST", list + std::string(5, 'x'));
    }
    return RiffChunk("RIFF", body);
}

class MidiFilesTest : public ::testing::Test {
protected:
    // Makes a pipe nobody writes to; reading it would wait for ever.
    std::string Fifo() {
        const std::string path = (dir_.path() / "pipe").string();
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    // Frees a reader stuck on the pipe: a writer comes and goes, so the reader sees its end.
    static std::function<void()> FreeReaderOf(const std::string& fifo) {
        return [fifo] {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
            }
        };
    }

    // `name` inside the scratch folder.
    std::string At(const char* name) const { return (dir_.path() / name).string(); }

    test::ScratchFolder dir_;
};

TEST_F(MidiFilesTest, APipeIsRefusedWithoutWaitingOnIt) {
    const std::string fifo = Fifo();
    {
        Rescuer rescuer(FreeReaderOf(fifo));
        EXPECT_FALSE(midi::ReadMidiFile(fifo).has_value());
        EXPECT_FALSE(rescuer.Finish()) << "reading the MIDI file waited on the pipe";
    }
    Rescuer rescuer(FreeReaderOf(fifo));
    EXPECT_FALSE(midi::LooksLikeSoundFont(fifo));
    EXPECT_FALSE(rescuer.Finish()) << "judging the SoundFont waited on the pipe";
}

TEST_F(MidiFilesTest, OnlyRegularFilesWithinTheSizeLimitAreRead) {
    std::filesystem::create_directory(At("folder.mid"));
    // Sparse: a valid MIDI file at the front, then nothing but a hole.
    const std::string note = {'M',  'T',
                              'h',  'd',
                              0,    0,
                              0,    6,
                              0,    0,
                              0,    1,
                              1,    static_cast<char>(0xE0),
                              'M',  'T',
                              'r',  'k',
                              0,    0,
                              0,    4,
                              0,    static_cast<char>(0xFF),
                              0x2F, 0};
    test::WriteWhole(At("small.mid"), note);
    test::WriteWhole(At("huge.mid"), note);
    std::filesystem::resize_file(At("huge.mid"), midi::kMaxMidiFileSize + 1);
    EXPECT_TRUE(midi::ReadMidiFile(At("small.mid")).has_value());
    EXPECT_FALSE(midi::ReadMidiFile(At("huge.mid")).has_value());
    EXPECT_FALSE(midi::ReadMidiFile(At("folder.mid")).has_value());
    EXPECT_FALSE(midi::ReadMidiFile(At("missing.mid")).has_value());
}

TEST_F(MidiFilesTest, ASoundFontIsJudgedByItsLayout) {
    const std::string whole = SoundFontLayout({"INFO", "sdta", "pdta"});
    std::string shortened = whole;
    shortened.resize(whole.size() - 3);
    std::string notABank = whole;
    notABank.replace(8, 4, "WAVE");
    const struct {
        const char* what;
        std::string bytes;
        bool usable;
    } cases[] = {
        {"whole", whole, true},
        {"lists in another order", SoundFontLayout({"INFO", "pdta", "sdta"}), true},
        {"cut short", shortened, false},
        {"without presets", SoundFontLayout({"INFO", "sdta"}), false},
        {"without samples", SoundFontLayout({"INFO", "pdta"}), false},
        {"not a sound bank", notABank, false},
        {"garbage", "RIFF garbage", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        test::WriteWhole(At("bank.sf2"), c.bytes);
        EXPECT_EQ(midi::LooksLikeSoundFont(At("bank.sf2")), c.usable) << c.what;
    }
    std::filesystem::create_directory(At("folder.sf2"));
    EXPECT_FALSE(midi::LooksLikeSoundFont(At("folder.sf2")));
    EXPECT_FALSE(midi::LooksLikeSoundFont(At("missing.sf2")));
    for (const char* installed :
         {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        if (std::filesystem::exists(installed)) {
            EXPECT_TRUE(midi::LooksLikeSoundFont(installed)) << installed;
        }
    }
}

}  // namespace
