// The game-over banner: when it starts the next boat and what it does to the jingle.
#include <gtest/gtest.h>

#include <utility>

#include "Golden.h"
#include "StoryWorld.h"
#include "assets/Fonts.h"
#include "audio/Sounds.h"
#include "kit/Draw.h"
#include "kit/Kit.h"
#include "world/GameOver.h"
#include "world/Player.h"
#include "world/RecordSource.h"
#include "world/WorldState.h"

namespace {

class GameOverTest : public ::testing::Test {
protected:
    // A lost boat, still in the world, and its banner holding a jingle we can watch.
    void SetUp() override {
        lostBoat = new CPlayer();
        g_world.player = lostBoat;
        AddObject(lostBoat);
        UpdateObjects();
        lostBoat->Retire();
        banner = test::Queued<CGameOver>().at(0);
        banner->jingle = &jingle;
    }

    // Banner updates until it retires or `limit` frames pass; the frames it took.
    int FramesUntilRestart(int limit) {
        int frames = 0;
        while (banner->dying == 0 && frames < limit) {
            UpdateObjects();
            ++frames;
        }
        return frames;
    }

    test::StoryWorld world;
    SoundInstance jingle;
    CPlayer* lostBoat = nullptr;
    CGameOver* banner = nullptr;
};

TEST_F(GameOverTest, HeldZStartsTheNextBoatAtOnceAndCutsTheJingle) {
    g_input.keyHold[kit::key::Z] = 5;
    EXPECT_EQ(FramesUntilRestart(400), 1);
    EXPECT_EQ(jingle.dying, 1);
    EXPECT_EQ(banner->jingle, nullptr);
    ASSERT_EQ(test::Queued<CPlayer>().size(), 1u);
    EXPECT_EQ(test::Queued<CPlayer>()[0], g_world.player);
}

TEST_F(GameOverTest, WithoutInputTheNextBoatComesAtAge320AndTheJinglePlaysOut) {
    EXPECT_EQ(FramesUntilRestart(400), 321) << "updates at ages 0..320";
    EXPECT_EQ(jingle.dying, 0);
    ASSERT_EQ(test::Queued<CPlayer>().size(), 1u);
    EXPECT_EQ(test::Queued<CPlayer>()[0], g_world.player);
}

TEST_F(GameOverTest, RestartControlFollowsTheDeviceInUse) {
    struct Case {
        int lastDevice;
        bool z, pad6;
        bool restarts;
    };
    const Case cases[] = {
        {0, true, false, true},
        {0, false, true, false},
        {1, true, false, false},
        {1, false, true, true},
    };
    for (const Case& c : cases) {
        g_input.lastDevice = c.lastDevice;
        g_input.keyHold[kit::key::Z] = c.z;
        g_input.padHold[6] = c.pad6;
        CGameOver probe(0, 0.0, 0.0);
        CPlayer* before = g_world.player;
        probe.Update();
        EXPECT_EQ(probe.dying != 0, c.restarts)
            << "device " << c.lastDevice << " z " << c.z << " pad " << c.pad6;
        EXPECT_EQ(g_world.player != before, c.restarts);
    }
}

TEST_F(GameOverTest, JingleFinishedBySoundPassIsDroppedWhileWaiting) {
    UpdateObjects();
    jingle.dying = 1;  // the sound pass saw it end
    UpdateObjects();
    EXPECT_EQ(banner->jingle, nullptr);
    EXPECT_EQ(banner->dying, 0);
}

TEST_F(GameOverTest, DeletingTheOldBoatLeavesTheNewOneCurrent) {
    g_input.keyHold[kit::key::Z] = 1;
    FramesUntilRestart(1);
    CPlayer* next = g_world.player;
    for (int i = 0; i < 4; ++i) {
        UpdateObjects();
    }
    EXPECT_TRUE(test::InWorld<CPlayer>().size() == 1u);
    EXPECT_EQ(g_world.player, next);
}

TEST(GameOverTextTest, TellsHowTheBoatEnded) {
    EXPECT_EQ(CGameOver(1, 0.0, 0.0).Text(), "撃  沈");
    EXPECT_EQ(CGameOver(0, 0.0, 0.0).Text(), "沈  没");
}

// A newcomer is told in English what happened and which control of the device in use goes on.
TEST(GameOverTextTest, TheHintNamesTheOutcomeAndTheRestartControlOfTheDeviceInUse) {
    const struct {
        std::int32_t destroyed;
        std::int32_t lastDevice;
        const char* hint;
    } cases[] = {
        {1, 0, "Sunk — Z: next boat"},
        {0, 0, "Out of power — Z: next boat"},
        {1, 1, "Sunk — A / Cross: next boat"},
        {0, 1, "Out of power — A / Cross: next boat"},
    };
    for (const auto& c : cases) {
        g_input.lastDevice = c.lastDevice;
        EXPECT_EQ(CGameOver(c.destroyed, 0.0, 0.0).HintText(), c.hint);
    }
    g_input.lastDevice = 0;
}

// The record the banners below meet, lent as the statistics lend theirs.
double lentRecord = 0.0;
double ReadLentRecord() {
    return lentRecord;
}

// The statistics raise the record in the pass after the loss; the banner that met the old one
// then says so, once, with a line and the fanfare.
TEST(GameOverRecordTest, ABoatThatRaisedTheRecordIsCheeredOnce) {
    const test::StoryWorld world;
    g_sounds["record01"] = -1;  // loaded as silence: an instance is still made for it
    const struct {
        double before;
        double after;
        const char* line;
    } cases[] = {
        {10000.0, 10000.0, ""},
        {10000.0, 10805.0, "New record: 675.3 m"},
        {0.0, 160.0, "New record: 10.00 m"},
        {0.0, 0.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        lentRecord = c.before;
        LendRecord(ReadLentRecord);
        CGameOver banner(1, 0.0, 0.0);
        lentRecord = c.after;
        const std::size_t soundsBefore = g_soundInstances.size();
        banner.Update();
        banner.Update();
        EXPECT_EQ(banner.RecordText(), c.line);
        EXPECT_EQ(g_soundInstances.size() - soundsBefore, *c.line != '\0' ? 1u : 0u);
    }
    LendRecord(nullptr);
    ClearSoundInstances();
    g_sounds.erase("record01");
}

// The banner as the player sees it over the sea's blue, with the hint under it in the HUD's
// font; the banner itself is drawn as it always was.
TEST(GameOverPictureTest, TheHintSitsUnderTheBanner) {
    const auto savedFonts = std::exchange(g_fonts, {});
    ASSERT_TRUE(LoadFonts());
    const struct {
        const char* golden;
        std::int32_t destroyed;
        std::int32_t lastDevice;
        double recordRaisedTo;  // 0: the record stood
    } cases[] = {{"banner_sunk_keyboard", 1, 0, 0.0},
                 {"banner_out_of_power_pad", 0, 1, 0.0},
                 {"banner_new_record", 0, 0, 10805.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        g_input.lastDevice = c.lastDevice;
        lentRecord = 0.0;
        LendRecord(ReadLentRecord);
        CGameOver banner(c.destroyed, 0.0, 0.0);
        lentRecord = c.recordRaisedTo;
        kit::ClearBackBuffer();
        kit::DrawBox(0, 0, 800, 600, kit::GetColor(50, 70, 220));
        banner.Draw();
        test::ExpectMatchesGolden(c.golden);
    }
    LendRecord(nullptr);
    g_input.lastDevice = 0;
    kit::ClearBackBuffer();
    g_fonts = savedFonts;
}

}  // namespace
