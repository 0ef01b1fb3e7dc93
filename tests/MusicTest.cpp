// Music: the list file, playing and stopping by id, and the dimming while the window is away.
// The MIDI player is replaced by recording functions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "TestSupport.h"
#include "audio/MidiPlayer.h"
#include "audio/Music.h"
#include "base/ErrorReport.h"
#include "base/Folders.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"

namespace {

std::vector<std::pair<std::string, int>> g_registered;
std::vector<int> g_played;
int g_stops = 0;
int g_level = 0;

// The call is noted before it is judged, so a refused file shows up in g_registered too. Any path
// containing "bad" gets -1, the player's refusal.
int RecordAdd(const char* path, int, int id) {
    g_registered.emplace_back(path, id);
    return std::string(path).find("bad") == std::string::npos ? 0 : -1;
}
int RecordPlay(int, int id, int, int, int) {
    g_played.push_back(id);
    return 0;
}
int RecordStop(int) {
    ++g_stops;
    return 0;
}
// Only the latest level is kept: a test sees where a fade has got to, not the steps on the way.
int RecordLevel(int level) {
    g_level = level;
    return 0;
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_music = MusicState();
        // No dimming at the start, so the first UpdateMusic already gives the full level.
        g_music.focusDim = 0.0f;
        g_registered.clear();
        g_played.clear();
        g_stops = 0;
        MidiPlayerTable& table = MidiPlayer::Get().table;
        table.GGS4AddListFromFileA = RecordAdd;
        table.GGS4Play = RecordPlay;
        table.GGS4Stop = RecordStop;
        table.GGS4SetMasterVolume = RecordLevel;
        kit::ClearCapturedBoxes();
        ResetErrorReports();
    }
    void TearDown() override {
        ReleaseMidiPlayer();
        // The window flag is not part of g_music; without this a test that sent the window away
        // could dim the music of the next one.
        kit::SetWindowActiveForTest(true);
        g_music = MusicState();
        g_music.focusDim = 0.0f;
    }
    void WriteList(const std::string& bytes) {
        std::filesystem::create_directories(ResPath("bgm"));
        // Binary mode keeps the line ends as given. Text mode on Windows would turn a bare LF into
        // CR LF and spoil the case that depends on it.
        std::ofstream(ResPath("bgm/list.ini"), std::ios::binary) << bytes;
    }

    test::ScopedGameFolders folders_;
};

TEST_F(MusicTest, ListLinesRegisterByIdAndName) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int>> registered;
    };
    // Runs of tabs count as one separator and leading ones are skipped. The id is the number the
    // field starts with, so "  12abc" gives 12 and "#" gives 0. Ids outside 0 to 255 and lines
    // without a name register nothing, while a last line without a line end still counts.
    const Case cases[] = {
        {"2\tseaward\r\n", {{ResPath("bgm/seaward.mid"), 2}}},
        {"\t\t7\t\tsong\tignored\r\n", {{ResPath("bgm/song.mid"), 7}}},
        {"  12abc\tx\r\n", {{ResPath("bgm/x.mid"), 12}}},
        {"#\tword\r\n", {{ResPath("bgm/word.mid"), 0}}},
        {"5\r\n\r\n\t\r\n", {}},
        {"256\tbig\r\n-1\tneg\r\n255\tlast\r\n", {{ResPath("bgm/last.mid"), 255}}},
        {"1\ta\r\n3\tb", {{ResPath("bgm/a.mid"), 1}, {ResPath("bgm/b.mid"), 3}}},
        // A bare LF does not end a line: the name runs on into the next entry.
        {"1\ta\n3\tb\n", {{ResPath("bgm/a\n3.mid"), 1}}},
    };
    for (const Case& c : cases) {
        g_registered.clear();
        WriteList(c.text);
        EXPECT_TRUE(LoadMusicList());
        EXPECT_EQ(g_registered, c.registered) << c.text;
    }
}

TEST_F(MusicTest, OnlyAcceptedFilesMarkTheirSlot) {
    WriteList("2\tgood\r\n3\tbad\r\n");
    LoadMusicList();
    // A slot reads -2 once the player has taken its file, and -1 when it refused it.
    EXPECT_EQ(g_music.bgmSlots[2], -2);
    EXPECT_EQ(g_music.bgmSlots[3], -1);
    std::filesystem::remove(ResPath("bgm/list.ini"));
    g_registered.clear();
    // A missing list is no failure: the load returns true and registers nothing.
    EXPECT_TRUE(LoadMusicList());
    EXPECT_TRUE(g_registered.empty());
}

TEST_F(MusicTest, PlayingAnUnknownIdReportsItAndPlaysNothing) {
    // 2 is a valid id with no file behind it, 300 and -4 lie outside the slots; each has to give
    // its own box, hence three.
    for (int id : {2, 300, -4}) {
        EXPECT_FALSE(PlayMusic(id));
    }
    ASSERT_EQ(kit::CapturedBoxes().size(), 3u);
    EXPECT_NE(kit::CapturedBoxes()[0].text.find("BGM ID: 「2」 はリスト上に存在しない！"),
              std::string::npos);
    EXPECT_TRUE(g_played.empty());
}

TEST_F(MusicTest, TheCurrentPieceIsNotRestarted) {
    // Marking the slot by hand is enough for PlayMusic to accept the id, so no list is loaded.
    g_music.bgmSlots[2] = -2;
    EXPECT_TRUE(PlayMusic(2));
    EXPECT_TRUE(PlayMusic(2));
    EXPECT_EQ(g_played, std::vector<int>{2});
    StopMusic();
    EXPECT_EQ(g_stops, 1);
    // With currentBgm back at 0 the same id is no longer the current piece, and the next
    // PlayMusic(2) reaches the player again.
    EXPECT_EQ(g_music.currentBgm, 0);
    EXPECT_TRUE(PlayMusic(2));
    EXPECT_EQ(g_played, (std::vector<int>{2, 2}));
}

TEST_F(MusicTest, MusicDimsWhileTheWindowIsAwayAndComesBack) {
    UpdateMusic();
    EXPECT_EQ(g_level, -39);
    kit::SetWindowActiveForTest(false);
    // The full fade takes 60 passes and goes 62 steps down, from -39 to -101. Half of it is 31
    // steps, which gives -70 here.
    for (int frame = 0; frame < 30; ++frame) {
        UpdateMusic();
    }
    EXPECT_EQ(g_level, -70);
    for (int frame = 0; frame < 60; ++frame) {
        UpdateMusic();
    }
    EXPECT_EQ(g_level, -101);
    EXPECT_EQ(g_music.focusDim, 1.0f);
    kit::SetWindowActiveForTest(true);
    for (int frame = 0; frame < 60; ++frame) {
        UpdateMusic();
    }
    EXPECT_EQ(g_level, -39);
}

// The player's music volume moves the level 4 dB a step of ten (each master step is a dB); a
// paused game dims the music by 12 dB, and it comes back on resume. 0 % is the silent bottom.
TEST_F(MusicTest, VolumeStepsAreEqualInDecibelsAndAHeldGameDims) {
    const struct {
        int volume;
        int playing;  // the master level while the game runs
        int held;     // and once the pause has faded it down
    } cases[] = {
        {100, -39, -51}, {90, -43, -55}, {50, -59, -71}, {10, -75, -87}, {0, -127, -127},
    };
    // Levels move a little with each UpdateMusic, so they are read only after 90 passes, when the
    // fade has ended.
    const auto settle = [] {
        for (int frame = 0; frame < 90; ++frame) {
            UpdateMusic();
        }
    };
    // At 50 % the level is five steps of 4 below -39, so -59, and the pause takes it 12 further to
    // -71. At 0 % it is -127 either way, as the pause has nothing left to lower.
    for (const auto& c : cases) {
        g_music = MusicState();
        SetMusicVolume(c.volume);
        settle();
        EXPECT_EQ(g_level, c.playing) << c.volume << " %";
        HoldMusic(true);
        settle();
        EXPECT_EQ(g_level, c.held) << c.volume << " % paused";
        HoldMusic(false);
        settle();
        EXPECT_EQ(g_level, c.playing) << c.volume << " % resumed";
    }
}

}  // namespace
