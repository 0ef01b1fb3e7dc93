// The music through a sound server, as most desktops play it: recorded from a PulseAudio server
// of the test's own, it has no silence that the piece itself does not have. Dropouts are judged
// as runs of digital silence inside the music, so a busy machine cannot pass or fail it by pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PulseSupport.h"
#include "TestSupport.h"
#include "audio/MidiPlayer.h"
#include "midi/FluidEngine.h"
#include "midi/MidiFile.h"
#include "midi/Sequencer.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kChords = 16;  // half a second each at the default tempo
constexpr double kPieceSeconds = kChords * 0.5;
constexpr int kRate = test::PulseServer::kRate;
static_assert(kRate == midi::kSampleRate);
// Shorter runs of zeros happen where a wave crosses zero; a dropout lasts a server's period.
constexpr std::size_t kShortestDropout = kRate / 1000;

// An organ holding chords back to back: a piece with no silence of its own from its first note
// to its last.
std::string OrganPiece() {
    std::string track = {0x00, static_cast<char>(0xC0), 19};
    const int roots[] = {48, 53, 55, 50};
    for (int chord = 0; chord < kChords; ++chord) {
        const int root = roots[chord % 4];
        const int keys[] = {root, root + 4, root + 7, root + 12};
        for (int key : keys) {
            track += {0x00, static_cast<char>(0x90), static_cast<char>(key), 100};
        }
        // A quarter note (480 ticks) later, all four end and the next chord begins.
        track += {static_cast<char>(0x83), 0x60};
        for (int key : keys) {
            track += {static_cast<char>(0x80), static_cast<char>(key), 0, 0x00};
        }
        track.pop_back();
    }
    track += {0x00, static_cast<char>(0xFF), 0x2F, 0x00};
    std::string file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, static_cast<char>(0xE0)};
    file += {'M',
             'T',
             'r',
             'k',
             0,
             0,
             static_cast<char>(track.size() >> 8),
             static_cast<char>(track.size() & 0xFF)};
    return file + track;
}

struct Silences {
    std::size_t first = 0;        // the first sound's frame
    std::size_t musicFrames = 0;  // first sound to last
    std::size_t dropouts = 0;     // runs of kShortestDropout or more silent frames inside
    std::size_t longest = 0;      // the longest such run, in frames
    std::size_t silentFrames = 0;
};

// Runs of digital silence (both channels exactly zero) between the first sound and the last.
Silences FindSilences(const std::vector<float>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    auto silent = [&](std::size_t frame) {
        return stereo[2 * frame] == 0.0f && stereo[2 * frame + 1] == 0.0f;
    };
    std::size_t first = 0;
    while (first < frames && silent(first)) {
        ++first;
    }
    std::size_t last = frames;
    while (last > first && silent(last - 1)) {
        --last;
    }
    Silences found;
    found.first = first;
    found.musicFrames = last - first;
    std::size_t run = 0;
    for (std::size_t frame = first; frame < last; ++frame) {
        if (silent(frame)) {
            ++run;
            continue;
        }
        if (run >= kShortestDropout) {
            ++found.dropouts;
            found.silentFrames += run;
        }
        found.longest = std::max(found.longest, run);
        run = 0;
    }
    return found;
}

std::vector<float> RenderOffline(const midi::Song& song) {
    auto engine = midi::FluidEngine::Create({kSoundFont});
    EXPECT_TRUE(engine);
    if (!engine) {
        return {};
    }
    engine->SetGain(midi::GainForMasterLevel(-39));
    midi::Sequencer sequencer(kRate);
    midi::PlayOptions once;
    once.loop = false;
    sequencer.Play(std::make_shared<const midi::Song>(song), once, *engine);
    std::vector<float> stereo;
    std::vector<float> left(960);
    std::vector<float> right(960);
    for (int block = 0; block < static_cast<int>((kPieceSeconds + 2) * kRate / 960); ++block) {
        sequencer.Render(*engine, left.data(), right.data(), 960);
        for (int i = 0; i < 960; ++i) {
            stereo.push_back(left[i]);
            stereo.push_back(right[i]);
        }
    }
    return stereo;
}

// Sets environment variables for the test's lifetime.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
        for (const auto& [name, value] : env) {
            const char* old = std::getenv(name.c_str());
            old_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const Old& old : old_) {
            if (old.had) {
                setenv(old.name.c_str(), old.value.c_str(), 1);
            } else {
                unsetenv(old.name.c_str());
            }
        }
    }

private:
    struct Old {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Old> old_;
};

// The piece played through the library into the server, recorded to a second after its end.
Silences RecordPiece(test::PulseServer& server, const std::string& organ) {
    server.StartRecording();
    EXPECT_EQ(BindMidiPlayerFrom(std::string(ROWCRAFT_BINARY_DIR) + "/"), 0);
    MidiPlayer& player = MidiPlayer::Get();
    EXPECT_EQ(player.OpenDevice(0), 0);
    EXPECT_EQ(player.Register(organ.c_str(), 0, 1), 0);
    EXPECT_EQ(player.Play(0, 1), 0);
    // Until the whole piece and a second after it are recorded; the deadline only stops a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const Silences sofar = FindSilences(server.Recorded());
        if (sofar.musicFrames > 0 &&
            server.RecordedFrames() > sofar.first + (kPieceSeconds + 1) * kRate) {
            break;
        }
    }
    player.CloseDevice();
    ReleaseMidiPlayer();
    server.StopRecording();
    return FindSilences(server.Recorded());
}

TEST(MidiThroughASoundServer, ThePieceIsRecordedWithoutDropouts) {
    if (!std::filesystem::exists(kSoundFont)) {
        GTEST_SKIP() << kSoundFont << " is not installed (timgm6mb-soundfont)";
    }
    const test::ScratchFolder dir;
    const std::string organ = (dir.path() / "organ.mid").string();
    test::PulseServer server(dir.path());
    if (!server.WhyNotRunning().empty()) {
        GTEST_SKIP() << server.WhyNotRunning();
    }
    test::WriteWhole(organ, OrganPiece());
    const auto song = midi::ReadMidiFile(organ);
    ASSERT_TRUE(song.has_value());
    ASSERT_DOUBLE_EQ(song->lengthSeconds, kPieceSeconds);
    const Silences offline = FindSilences(RenderOffline(*song));
    ASSERT_EQ(offline.dropouts, 0u) << "the piece itself has silences";

    auto env = server.Environment();
    env.push_back({"ROWCRAFT_SOUNDFONT", kSoundFont});
    env.push_back({"ROWCRAFT_SOUNDFONT_NO_SYSTEM", "1"});
    ScopedEnvironment scoped(env);
    // A starved sound server drops out by itself, whatever its clients do, and a machine busy
    // with other work starves it now and then: the best of three recordings is judged, and a
    // few dropouts in it are let pass. The fault this guards against, periods too short for the
    // server, drops out far more: 64-frame periods gave 13 dropouts in the best of three on a
    // quiet machine, the old 64-frame buffer hundreds.
    constexpr std::size_t kMostDropouts = 3;
    Silences best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Silences live = RecordPiece(server, organ);
        if (attempt == 0 || live.dropouts < best.dropouts) {
            best = live;
        }
        if (best.dropouts == 0) {
            break;
        }
    }
    EXPECT_GE(best.musicFrames, static_cast<std::size_t>((kPieceSeconds - 0.5) * kRate))
        << "the piece was not recorded whole";
    EXPECT_LE(best.dropouts, kMostDropouts)
        << best.dropouts << " dropouts, " << best.silentFrames * 1000 / kRate
        << " ms of silence, the longest " << best.longest * 1000 / kRate << " ms";
}

}  // namespace
