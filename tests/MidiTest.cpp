// The MIDI player: reading standard MIDI files, the sequencer's seamless loop, the SoundFont
// search, and the library itself loaded the way the game loads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/MidiPlayer.h"
#include "midi/FluidEngine.h"
#include "midi/MidiFile.h"
#include "midi/Sequencer.h"
#include "midi/SoundFonts.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one MIDI chunk: four tag letters, the body's length as 32 bits with the high byte first,
// then the body. The 13 bytes of kNoteTrack give the length bytes 0, 0, 0, 13. The tag must have
// at least four characters.
Bytes Chunk(const char* tag, const Bytes& body) {
    Bytes out(tag, tag + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift : {24, 16, 8, 0}) {
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The division is the number of ticks in a quarter note, high byte first: 480 becomes 0x01, 0xE0.
// The track count is written in one byte, so it must stay below 256.
Bytes Header(int tracks, int division = 480) {
    return Chunk("MThd", {0, 0, 0, static_cast<std::uint8_t>(tracks),
                          static_cast<std::uint8_t>(division >> 8),
                          static_cast<std::uint8_t>(division & 0xFF)});
}

// Puts the parts end to end with nothing between them, so a test can also append a broken piece to
// a valid file.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One quarter note of middle C at 120 per minute (the default tempo), then the track's end.
const Bytes kNoteTrack = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// this returns. A failed write is not reported here; it shows up in the test that reads the file.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(MidiFile, WellFormedFilesAreReadWithTempoApplied) {
    // 0.5 s at the default tempo; then a tempo of 1 s per quarter makes the next quarter 1 s.
    const Bytes tempoTrack = {0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42,
                              0x40, 0x83, 0x60, 0xFF, 0x2F, 0x00};
    // The second note event has no status byte of its own and runs on the 0x90 before it. Its
    // velocity of 0 makes it a note-off in effect, 96 ticks or 0.1 s after the start.
    const Bytes runningStatus = {0x00, 0x90, 62, 90, 0x60, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
    // The header promises three tracks and the unknown XTRA chunk is not one of them: it has to be
    // skipped without being counted.
    auto song =
        midi::ParseMidi(Join({Header(3), Chunk("MTrk", tempoTrack), Chunk("XTRA", {1, 2, 3}),
                              Chunk("MTrk", kNoteTrack), Chunk("MTrk", runningStatus)}));
    ASSERT_TRUE(song.has_value());
    // The longest track decides the length: 0.5 s before the tempo change and 1 s after it.
    EXPECT_DOUBLE_EQ(song->lengthSeconds, 1.5);
    // Only the four note events are listed; the tempo and the ends of the tracks are not. Tracks
    // are merged by time, and at equal times the earlier track comes first, which is why key 62 is
    // second.
    ASSERT_EQ(song->events.size(), 4u);
    EXPECT_EQ(song->events[0].status, 0x90);
    EXPECT_EQ(song->events[1].data1, 62);
    EXPECT_EQ(song->events[2].status, 0x90);  // running status kept
    EXPECT_EQ(song->events[2].data2, 0);
    // The note-off at tick 480 falls just where the tempo changes, so it is still timed by the old
    // tempo.
    EXPECT_DOUBLE_EQ(song->events[3].seconds, 0.5);
}

TEST(MidiFile, AnythingElseIsRejected) {
    const Bytes valid = Join({Header(1), Chunk("MTrk", kNoteTrack)});
    Bytes trackTooLong = valid;
    // The header chunk takes 14 bytes and the track's tag four more, so the length lies in bytes
    // 18 to 21 with the low byte last: 13 becomes 14.
    trackTooLong[21] += 1;  // the track claims one byte more than there is
    // Each case breaks one thing. The endless delta has five bytes where the format allows four,
    // the data without status has no earlier status to run on, the cut event lacks its velocity,
    // and the meta event claims 64 bytes but has one.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}},
        {"header only", Header(1)},
        {"no tracks", Join({Header(0), Chunk("MTrk", kNoteTrack)})},
        {"track out of bounds", trackTooLong},
        {"truncated chunk header", Join({valid, Bytes{'M', 'T'}})},
        {"data without status", Join({Header(1), Chunk("MTrk", {0x00, 60, 100})})},
        {"endless delta", Join({Header(1), Chunk("MTrk", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F})})},
        {"cut event", Join({Header(1), Chunk("MTrk", {0x00, 0x90, 60})})},
        {"meta past the end", Join({Header(1), Chunk("MTrk", {0x00, 0xFF, 0x01, 0x40, 'a'})})},
    };
    // The file that several cases are built from must itself be accepted, or their rejection would
    // prove nothing.
    ASSERT_TRUE(midi::ParseMidi(valid).has_value());
    for (const auto& c : cases) {
        EXPECT_FALSE(midi::ParseMidi(c.bytes).has_value()) << c.what;
    }
}

// Records when each event reaches the synth, in frames from the start of rendering.
class RecordingSynth : public midi::Synth {
public:
    // An event is stamped with the frames rendered so far. The sequencer therefore has to render
    // up to an event's moment before sending it, or the stamp comes out early.
    void Send(const midi::MidiEvent& event) override { sent.push_back({frame, event}); }
    // Gives silence and moves the clock on. Nothing is read back from the buffers, so tests may
    // pass the same one for left and right.
    void Render(float* left, float* right, int frames) override {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        frame += frames;
    }
    void Silence() override { ++silences; }
    void ResetChannels() override { ++resets; }
    void SetGain(float value) override { gain = value; }

    struct Sent {
        long long frame;
        midi::MidiEvent event;
    };
    std::vector<Sent> sent;
    // Counts from the synth's creation and is not set back by Silence or ResetChannels, so the
    // stamps keep rising through a loop.
    long long frame = 0;
    int silences = 0;
    int resets = 0;
    float gain = -1.0f;
};

// A valid file whose track asks for `notes` note-ons all at its first tick.
Bytes DenseFile(int notes) {
    // Only the first note carries a status byte; the others run on it with a delta of 0, three
    // bytes each. Keys count up and wrap at 128, so a note's key tells its place in the file. At
    // least one note is written, even for 0.
    Bytes track = {0x00, 0x90, 0, 100};
    for (int i = 1; i < notes; ++i) {
        track.insert(track.end(), {0x00, static_cast<std::uint8_t>(i % 128), 100});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    return Join({Header(1), Chunk("MTrk", track)});
}

TEST(MidiSequencer, LoopsWithoutAGapOrAReset) {
    auto song = std::make_shared<midi::Song>();
    // The note ends exactly at the piece's length, the hardest spot for a loop: the note-off must
    // neither be lost nor come after the next round's note-on.
    song->events = {{0.0, 0xC0, 5, 0}, {0.0, 0x90, 60, 100}, {1.0, 0x80, 60, 0}};
    song->lengthSeconds = 1.0;
    RecordingSynth synth;
    midi::Sequencer sequencer(48000);
    sequencer.Play(song, {}, synth);
    // Counted after Play, so that what starting does to the synth is left out and only a reset at
    // the loop would show.
    const int resetsAtStart = synth.resets + synth.silences;
    std::vector<float> left(1000);
    std::vector<float> right(1000);
    for (int block = 0; block < 150; ++block) {  // 150000 frames in odd-sized blocks
        sequencer.Render(synth, left.data(), right.data(), 1000);
    }
    EXPECT_EQ(synth.resets + synth.silences, resetsAtStart);
    std::vector<long long> noteOns;
    std::vector<long long> noteOffs;
    for (const auto& s : synth.sent) {
        if ((s.event.status & 0xF0) == 0x90) {
            noteOns.push_back(s.frame);
        } else if ((s.event.status & 0xF0) == 0x80) {
            noteOffs.push_back(s.frame);
        }
    }
    // 150000 frames are 3.125 s, so the one-second piece starts four times. The fourth note would
    // end at frame 192000, which is not reached.
    EXPECT_EQ(noteOns, (std::vector<long long>{0, 48000, 96000, 144000}));
    EXPECT_EQ(noteOffs, (std::vector<long long>{48000, 96000, 144000}));
    // At the loop point the old note ends before the new one begins.
    EXPECT_EQ(synth.sent[2].event.status, 0x80);
    // Event 3, between the two, is the program change sent again at the start of the new round.
    EXPECT_EQ(synth.sent[4].event.status, 0x90);
}

TEST(MidiSequencer, StopSilencesAndAPieceWithoutLoopEnds) {
    auto song = std::make_shared<midi::Song>();
    song->events = {{0.0, 0x90, 60, 100}, {0.5, 0x80, 60, 0}};
    song->lengthSeconds = 0.5;
    RecordingSynth synth;
    midi::Sequencer sequencer(48000);
    midi::PlayOptions once;
    once.loop = false;
    // The shift moves key 60 to 62, which is checked below.
    once.keyShift = 2;
    sequencer.Play(song, once, synth);
    std::vector<float> buffer(48000);
    // One block of a whole second holds the half-second piece, so both events and the end fall
    // inside a single call.
    sequencer.Render(synth, buffer.data(), buffer.data(), 48000);
    EXPECT_FALSE(sequencer.IsPlaying());
    ASSERT_EQ(synth.sent.size(), 2u);
    EXPECT_EQ(synth.sent[0].event.data1, 62);

    // Started again with the default options, which loop, so that it is Stop and not the piece's
    // end that halts it.
    sequencer.Play(song, {}, synth);
    // Taken after Play, so that only the silence made by Stop is counted.
    const int silences = synth.silences;
    sequencer.Stop(synth);
    EXPECT_EQ(synth.silences, silences + 1);
    EXPECT_FALSE(sequencer.IsPlaying());
}

TEST(MidiSequencer, ADenseFileIsSentALimitedNumberOfEventsPerBlockInOrder) {
    // With at most 1000 events in a block, these notes need at least 200 blocks, although all of
    // them are due at the first tick.
    constexpr int kNotes = 200000;
    // Our pieces send a few dozen events at once; a thousand is far more than music needs and
    // still a short stay in the synthesiser.
    constexpr std::size_t kMostPerBlock = 1000;
    auto song = midi::ParseMidi(DenseFile(kNotes));
    ASSERT_TRUE(song.has_value());
    ASSERT_EQ(song->events.size(), static_cast<std::size_t>(kNotes));
    RecordingSynth synth;
    midi::Sequencer sequencer(48000);
    midi::PlayOptions once;
    // The loop below runs until the piece ends, which a looping piece would not do.
    once.loop = false;
    sequencer.Play(std::make_shared<midi::Song>(*song), once, synth);
    std::vector<float> buffer(64);
    std::size_t sentBefore = 0;
    while (sequencer.IsPlaying()) {
        sequencer.Render(synth, buffer.data(), buffer.data(), 64);
        // The difference is what this one block sent. Events held back must wait for later blocks,
        // and the checks after the loop make sure that none is dropped or moved.
        ASSERT_LE(synth.sent.size() - sentBefore, kMostPerBlock);
        sentBefore = synth.sent.size();
    }
    ASSERT_EQ(synth.sent.size(), static_cast<std::size_t>(kNotes));
    for (int i = 0; i < kNotes; ++i) {
        // ASSERT stops at the first wrong key instead of reporting up to 200000 of them.
        ASSERT_EQ(synth.sent[i].event.data1, i % 128) << i;
    }
}

TEST(MidiSequencer, AStartPartWayInSetsTheEarlierControlsButPlaysNoEarlierNote) {
    auto song = std::make_shared<midi::Song>();
    song->events = {{0.0, 0xC0, 5, 0},
                    {0.0, 0x90, 60, 100},
                    {0.5, 0xB0, 7, 90},
                    {0.5, 0x80, 60, 0},
                    {1.0, 0x90, 64, 100}};
    song->lengthSeconds = 2.0;
    RecordingSynth synth;
    midi::Sequencer sequencer(48000);
    midi::PlayOptions fromThreeQuarters;
    fromThreeQuarters.seekSeconds = 0.75;
    sequencer.Play(song, fromThreeQuarters, synth);
    std::vector<float> buffer(1000);
    // 20000 frames are about 0.42 s, which reaches from 0.75 s to about 1.17 s: past the note at 1
    // s, but short of the loop at 2 s.
    for (int block = 0; block < 20; ++block) {
        sequencer.Render(synth, buffer.data(), buffer.data(), 1000);
    }
    // Of the four events before the start point only the program and the volume are sent. The note
    // on key 60 is left out together with its note-off.
    ASSERT_EQ(synth.sent.size(), 3u);
    EXPECT_EQ(synth.sent[0].event.status, 0xC0);
    EXPECT_EQ(synth.sent[1].event.status, 0xB0);
    EXPECT_EQ(synth.sent[2].event.data1, 64);
    EXPECT_EQ(synth.sent[2].frame, 12000);  // a quarter second after the start point
}

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) {
            // The old value is copied because the setenv below may invalidate what getenv
            // returned.
            old_ = old;
            hadOld_ = true;
        }
        setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed rather than set to an empty text, since the
    // two can be told apart by whoever reads it.
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST(MidiSoundFonts, ChosenFileThenTheGamesFolderThenTheSystem) {
    const test::ScratchFolder dir;
    const std::string bgm = (dir.path() / "res/bgm").string();
    std::filesystem::create_directories(bgm);
    // The files are empty, as the search goes by name and not by contents. They are created b
    // before a, so the expected order has to come from sorting, and the capital SF2 has to count
    // as well.
    std::ofstream(bgm + "/b.sf2");
    std::ofstream(bgm + "/a.SF2");
    std::ofstream(bgm + "/notes.txt");
    ScopedEnv chosen("ROWCRAFT_SOUNDFONT", "/somewhere/mine.sf2");
    {
        // Held in its own block so that the variable is put back before the second search, which
        // is to include the system's SoundFonts.
        ScopedEnv only("ROWCRAFT_SOUNDFONT_NO_SYSTEM", "1");
        EXPECT_EQ(
            midi::SoundFontCandidates(bgm),
            (std::vector<std::string>{"/somewhere/mine.sf2", bgm + "/a.SF2", bgm + "/b.sf2"}));
    }
    const std::vector<std::string> all = midi::SoundFontCandidates(bgm);
    ASSERT_GE(all.size(), 3u);
    // What is installed differs between machines, so the system's place after the game's folder is
    // checked only where this file exists.
    if (std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) {
        ASSERT_GE(all.size(), 4u);
        EXPECT_EQ(all[3], "/usr/share/sounds/sf2/default-GM.sf2");
    }
}

TEST(MidiSoundFonts, TheBackgroundPieceDoesNotClipAtTheNormalLevel) {
    const std::string bgm = (test::SourceDir() / "res/bgm").string();
    auto engine = midi::FluidEngine::Create(midi::SoundFontCandidates(bgm));
    if (!engine) {
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    }
    engine->SetGain(midi::GainForMasterLevel(-39));
    auto song = midi::ReadMidiFile(bgm + "/seaward.mid");
    ASSERT_TRUE(song.has_value());
    EXPECT_GE(song->lengthSeconds, 60.0);
    EXPECT_LE(song->lengthSeconds, 120.0);
    midi::Sequencer sequencer(midi::kSampleRate);
    sequencer.Play(std::make_shared<midi::Song>(*song), {}, *engine);
    std::vector<float> left(4800);
    std::vector<float> right(4800);
    float peak = 0.0f;
    double sumSquares = 0.0;
    // At 48000 frames a second a block lasts a tenth of a second, so a piece of 90 s takes 910
    // blocks and runs one second into its second round.
    const int blocks = static_cast<int>(song->lengthSeconds * 10) + 10;  // once round and on
    for (int block = 0; block < blocks; ++block) {
        sequencer.Render(*engine, left.data(), right.data(), 4800);
        for (int i = 0; i < 4800; ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            // Only the left channel is summed, which is why the mean below divides by 4800 frames
            // a block and not by twice that. The peak looks at both.
            sumSquares += left[i] * left[i];
        }
    }
    const double rms = std::sqrt(sumSquares / (blocks * 4800.0));
    // Full scale is 1.0, so this leaves a margin below clipping.
    EXPECT_LT(peak, 0.9f);
    EXPECT_GT(rms, 0.02);  // and it is heard
}

// The piece starts over with every boat, and early boats last only seconds: the flute's hook
// must be heard at once, not after bars of accompaniment.
TEST(BackgroundPiece, OpensWithTheLeadWithinThreeSeconds) {
    // Program numbers in the file count from 0; in General MIDI's list, which counts from 1, the
    // flute is 74.
    constexpr int kFlute = 73;
    auto song = midi::ReadMidiFile((test::SourceDir() / "res/bgm/seaward.mid").string());
    ASSERT_TRUE(song.has_value());
    int lead = -1;
    for (const midi::MidiEvent& event : song->events) {
        // The high half of the status byte tells a program change and the low half its channel.
        // The first channel to choose the flute is taken as the lead.
        if ((event.status & 0xF0) == 0xC0 && event.data1 == kFlute) {
            lead = event.status & 0x0F;
            break;
        }
    }
    ASSERT_NE(lead, -1) << "no channel plays the flute";
    std::vector<double> leadNotes;
    for (const midi::MidiEvent& event : song->events) {
        // A note-on with velocity 0 is a note-off, so it must not count as a note heard.
        if (event.status == (0x90 | lead) && event.data2 > 0 && event.seconds < 8.0) {
            leadNotes.push_back(event.seconds);
        }
    }
    ASSERT_FALSE(leadNotes.empty()) << "the lead is silent for the first 8 s";
    EXPECT_LE(leadNotes.front(), 3.0);
    EXPECT_GE(leadNotes.size(), 8u) << "the first 8 s carry a whole phrase of the tune";
}

TEST(MidiLevels, MasterLevelsMapToGains) {
    EXPECT_GT(midi::GainForMasterLevel(-39), midi::GainForMasterLevel(-70));
    EXPECT_GT(midi::GainForMasterLevel(-70), midi::GainForMasterLevel(-101));
    // The lowest level need not be exactly zero, but it must lie more than 40 dB below the normal
    // one.
    EXPECT_LT(midi::GainForMasterLevel(-101), 0.01f * midi::GainForMasterLevel(-39));
}

// The library, bound from the build folder as the game binds it from its own.
class MidiLibraryTest : public ::testing::Test {
protected:
    // Binding alone could succeed with a function missing, so the table entries are checked one by
    // one before a test calls through them.
    void SetUp() override {
        ASSERT_EQ(BindMidiPlayerFrom(std::string(ROWCRAFT_BINARY_DIR) + "/"), 0);
        const MidiPlayerTable& table = MidiPlayer::Get().table;
        ASSERT_NE(table.GGS4OpenDevice, nullptr);
        ASSERT_NE(table.GGS4CloseDevice, nullptr);
        ASSERT_NE(table.GGS4AddListFromFileA, nullptr);
        ASSERT_NE(table.GGS4Play, nullptr);
        ASSERT_NE(table.GGS4Stop, nullptr);
        ASSERT_NE(table.GGS4SetMasterVolume, nullptr);
    }
    void TearDown() override { ReleaseMidiPlayer(); }

    // `name` inside the scratch folder.
    std::string At(const char* name) const { return (dir_.path() / name).string(); }

    // As a member, the folder is removed only after TearDown has released the library, so its
    // files last as long as the player may use them.
    test::ScratchFolder dir_;
    static MidiPlayer& player() { return MidiPlayer::Get(); }
};

TEST_F(MidiLibraryTest, OpensWithoutASoundCardAndPlaysRegisteredPieces) {
    WriteBytes(At("good.mid"), Join({Header(1), Chunk("MTrk", kNoteTrack)}));
    std::ofstream(At("garbage.mid")) << "this is not a MIDI file at all";
    // Calls before opening do no harm.
    player().CloseDevice();
    // These calls report failure rather than success, as there is no device yet.
    EXPECT_NE(player().Play(3, 2, 0, 0, 0), 0);
    EXPECT_NE(player().Stop(0), 0);

    EXPECT_EQ(player().OpenDevice(0), 0);
    // The last number is the one the piece is registered under, and Play names it as its second
    // argument. The refused files below leave their numbers unused, so playing 3 fails.
    EXPECT_EQ(player().Register(At("good.mid").c_str(), 1, 2), 0);
    EXPECT_NE(player().Register(At("garbage.mid").c_str(), 1, 3), 0);
    EXPECT_NE(player().Register(At("missing.mid").c_str(), 1, 4), 0);
    EXPECT_NE(player().Register(nullptr, 1, 5), 0);
    EXPECT_EQ(player().Play(3, 2, 0, 0, 0), 0);
    EXPECT_NE(player().Play(3, 3, 0, 0, 0), 0);
    EXPECT_EQ(player().SetVolume(-101), 0);
    EXPECT_EQ(player().Stop(0), 0);
    player().CloseDevice();
    // Closing a second time must do no harm.
    player().CloseDevice();
}

TEST_F(MidiLibraryTest, OpenFailsWhenNoSoundFontLoads) {
    std::ofstream(At("fake.sf2")) << "RIFF garbage";
    ScopedEnv chosen("ROWCRAFT_SOUNDFONT", (dir_.path() / "fake.sf2").string());
    // Without this the search would go on to the system's SoundFonts, and the opening could
    // succeed with one of them.
    ScopedEnv only("ROWCRAFT_SOUNDFONT_NO_SYSTEM", "1");
    EXPECT_NE(player().OpenDevice(0), 0);
    // Closing is allowed after an opening that failed.
    player().CloseDevice();
}

// Opening judges a SoundFont by its layout alone, so a large one costs no wait; one laid out
// right whose contents then fail to load leaves the music silent and the game running.
TEST_F(MidiLibraryTest, ASoundFontLaidOutRightOpensEvenIfItsContentsFailLater) {
    // Three lists holding nothing but their type names, hence the size 4 in each. The outer size
    // is 4 for sfbk and 12 for each list, 40 in all.
    const Bytes empty = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 's', 'f', 'b', 'k',
                         'L', 'I', 'S', 'T', 4,  0, 0, 0, 'I', 'N', 'F', 'O',
                         'L', 'I', 'S', 'T', 4,  0, 0, 0, 's', 'd', 't', 'a',
                         'L', 'I', 'S', 'T', 4,  0, 0, 0, 'p', 'd', 't', 'a'};
    WriteBytes(At("hollow.sf2"), empty);
    WriteBytes(At("good.mid"), Join({Header(1), Chunk("MTrk", kNoteTrack)}));
    ScopedEnv chosen("ROWCRAFT_SOUNDFONT", (dir_.path() / "hollow.sf2").string());
    ScopedEnv only("ROWCRAFT_SOUNDFONT_NO_SYSTEM", "1");
    // This and the calls after it succeed although no sound can come of them: the caller is not
    // told that the contents failed.
    EXPECT_EQ(player().OpenDevice(0), 0);
    EXPECT_EQ(player().Register(At("good.mid").c_str(), 1, 2), 0);
    EXPECT_EQ(player().Play(3, 2, 0, 0, 0), 0);
    EXPECT_EQ(player().SetVolume(-70), 0);
    EXPECT_EQ(player().Stop(0), 0);
    player().CloseDevice();
}

TEST(MidiBinding, AMissingLibraryLeavesTheTableEmpty) {
    const test::ScratchFolder dir;
    // The folder is empty, so there is no library to bind, and 1 is the answer for that.
    EXPECT_EQ(BindMidiPlayerFrom(dir.path().string() + "/"), 1);
    EXPECT_EQ(MidiPlayer::Get().table.GGS4OpenDevice, nullptr);
    // Releasing is allowed after a failed binding, and it must leave no player behind even though
    // Get was called just before.
    ReleaseMidiPlayer();
    EXPECT_FALSE(MidiPlayerExists());
}

}  // namespace
