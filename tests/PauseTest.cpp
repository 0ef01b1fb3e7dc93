// The pause, the settings overlay and the first-run help, around a real game: a paused world
// stands still and is not counted, the schedule does not hurry afterwards, and the overlays look
// as they should.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "GameFolders.h"
#include "Golden.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "app/Pacing.h"
#include "app/RunSession.h"
#include "app/Shell.h"
#include "assets/Fonts.h"
#include "audio/Music.h"
#include "audio/Sounds.h"
#include "base/Folders.h"
#include "base/Frame.h"
#include "kit/Clock.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/Sound.h"
#include "kit/TestHooks.h"
#include "kit/Text.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/Settings.h"
#include "replay/WorldHash.h"
#include "seaclient/HarbourClient.h"
#include "seaclient/SharedSeas.h"
#include "world/Camera.h"
#include "world/GameOver.h"
#include "world/Rock.h"
#include "world/Scenery.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace fs = std::filesystem;

namespace {

constexpr int kP = 0x19;
constexpr int kPauseKey = 0xC5;
constexpr int kF1 = 0x3B;
constexpr int kPadStartBit = 11;

// Passes of the game with what the test holds down; no pictures unless asked.
class Hands : public PassWatcher {
public:
    bool DrawsPass(bool) const override { return false; }
};

class PauseTest : public ::testing::Test {
protected:
    PauseTest() { run_.Load(); }
    ~PauseTest() override {
        run_.End();
        kit::ClearTestKeys();
        kit::UseDevicePads();
        ResetGame(0);
    }

public:
    // `passes` passes holding `keys`.
    void Hold(std::vector<int> keys, int passes) {
        kit::ClearTestKeys();
        for (int code : keys) {
            kit::SetTestKey(code, true);
        }
        for (int i = 0; i < passes; ++i) {
            RunPass(hands_);
        }
        kit::ClearTestKeys();
    }
    // One pass with `keys` pressed, then released.
    void Press(std::vector<int> keys) {
        Hold(std::move(keys), 1);
        RunPass(hands_);
    }

protected:
    test::ScopedGameFolders dir_{/*linkRes=*/true};
    RunSession run_{31, RunSession::Music::NoPlayer};
    Hands hands_;
};

// However it is asked for, a pause holds every object where it is, counts no frame and holds
// the effects; asked again, the game goes on from there.
TEST_F(PauseTest, APauseHoldsTheWorldAndCountsNoFrame) {
    const struct {
        const char* what;
        std::function<void(PauseTest&)> toggle;
    } ways[] = {
        {"P", [](PauseTest& t) { t.Press({kP}); }},
        {"Pause key", [](PauseTest& t) { t.Press({kPauseKey}); }},
        {"pad Start",
         [](PauseTest& t) {
             kit::PadState pad;
             pad.bits = 1u << kPadStartBit;
             kit::SetTestPad(true, pad);
             t.Hold({}, 1);
             kit::SetTestPad(true, kit::PadState{});
             t.Hold({}, 1);
         }},
    };
    for (const auto& way : ways) {
        Hold({kit::key::Up}, 30);
        way.toggle(*this);
        ASSERT_TRUE(g_pause.paused) << way.what;
        EXPECT_TRUE(kit::SoundsPaused()) << way.what;
        const std::string world = HashWorld();
        const std::int32_t frames = g_frameCount;
        Hold({kit::key::Up, kit::key::Z}, 120);
        EXPECT_EQ(HashWorld(), world) << way.what;
        EXPECT_EQ(g_frameCount, frames) << way.what;

        way.toggle(*this);
        EXPECT_FALSE(g_pause.paused) << way.what;
        EXPECT_FALSE(kit::SoundsPaused()) << way.what;
        Hold({kit::key::Up}, 10);
        EXPECT_NE(HashWorld(), world) << way.what;
        EXPECT_GT(g_frameCount, frames) << way.what;
    }
}

// A pause that stalls (the window minimised, the machine asleep) is not made up for: once
// resumed, every pass waits for its slot and none is late.
TEST_F(PauseTest, TheScheduleDoesNotCatchUpAfterAPause) {
    Hold({}, 30);
    Press({kP});
    Hold({}, 5);
    kit::AdvanceTestClock(5000);
    Press({kP});
    ASSERT_FALSE(g_pause.paused);
    for (int pass = 0; pass < 90; ++pass) {
        const int sleeps = kit::TestClockSleeps();
        RunPass(hands_);
        EXPECT_EQ(g_lateFrames, 0) << "pass " << pass;
        EXPECT_GT(kit::TestClockSleeps(), sleeps) << "pass " << pass;
    }
}

// While the settings are up the game is paused and Escape closes them rather than quitting;
// closing goes back to how the game stood.
TEST_F(PauseTest, SettingsPauseAndEscapeClosesThem) {
    Press({kF1});
    EXPECT_TRUE(g_pause.settingsOpen);
    EXPECT_TRUE(g_pause.paused);
    Press({kit::key::Down});  // effects volume
    Press({0xCB});            // Left
    EXPECT_EQ(g_settings.effectsVolume, 90);
    EXPECT_EQ(ReadSettings(records::SettingsPath()).effectsVolume, 90);
    kit::SetTestKey(kit::key::Escape, true);
    EXPECT_TRUE(RunPass(hands_)) << "Escape closed the settings, it did not quit";
    kit::ClearTestKeys();
    EXPECT_FALSE(g_pause.settingsOpen);
    EXPECT_FALSE(g_pause.paused);

    // A lost focus pauses only when the player asked for it.
    g_settings.pauseOnFocusLoss = true;
    kit::SetWindowActiveForTest(false);
    RunPass(hands_);
    kit::SetWindowActiveForTest(true);
    EXPECT_TRUE(g_pause.paused);
}

// The pad works the settings too: Back opens them, the directions choose, A changes, B closes.
TEST_F(PauseTest, ThePadWorksTheSettings) {
    const auto tap = [this](int bit) {
        kit::PadState pad;
        pad.bits = 1u << bit;
        kit::SetTestPad(true, pad);
        RunPass(hands_);
        kit::SetTestPad(true, kit::PadState{});
        RunPass(hands_);
    };
    constexpr int kDown = 0;
    constexpr int kA = 6;
    constexpr int kB = 7;
    constexpr int kBack = 10;
    tap(kBack);
    ASSERT_TRUE(g_pause.settingsOpen);
    tap(kDown);
    tap(kDown);  // pause when the window loses focus
    tap(kA);
    EXPECT_TRUE(g_settings.pauseOnFocusLoss);
    EXPECT_TRUE(ReadSettings(records::SettingsPath()).pauseOnFocusLoss);
    tap(kB);
    EXPECT_FALSE(g_pause.settingsOpen);
    EXPECT_FALSE(g_pause.paused);
}

// The overlays, each over a plain back buffer.
TEST_F(PauseTest, OverlaysLookAsDrawn) {
    const struct {
        const char* golden;
        PauseState state;
    } overlays[] = {
        {"pause_overlay", PauseState{.paused = true}},
        {"settings_overlay", PauseState{.paused = true, .settingsOpen = true, .settingsRow = 2}},
        {"first_run_help", PauseState{.helpShown = true}},
    };
    for (const auto& overlay : overlays) {
        g_pause = overlay.state;
        kit::ClearBackBuffer();
        DrawShell();
        test::ExpectMatchesGolden(overlay.golden);
    }
    g_pause = PauseState{};
}

// The menus over a world that goes on under them: a rock under the settings' last line and the
// end banner under the pause pass beneath the menu, dimmed, never over it; the first-run help
// keeps to the sky, clear of the boat and the banner.
TEST_F(PauseTest, MenusLieOverTheWorldAndItsBanner) {
    Hold({}, 40);
    AddObject(new CRock(g_world.view.cameraX + 330.0, g_world.view.cameraY + 525.0));
    AddObject(new CRock(g_world.view.cameraX + 560.0, g_world.view.cameraY + 200.0));
    AddObject(new CGameOver(1, 0.0, 0.0));
    UpdateObjects();
    const struct {
        const char* golden;
        PauseState state;
    } menus[] = {
        {"settings_over_rock",
         PauseState{.paused = true, .settingsOpen = true, .settingsRow = 0, .helpShown = true}},
        {"pause_over_banner", PauseState{.paused = true, .helpShown = true}},
        {"first_run_help_over_sea", PauseState{.helpShown = true}},
    };
    for (const auto& menu : menus) {
        g_pause = menu.state;
        kit::ClearBackBuffer();
        DrawScenery();
        DrawObjects();
        DrawShell();
        test::ExpectMatchesGolden(menu.golden);
    }
    g_pause = PauseState{};
}

// An address far wider than the overlay is cut to fit once, not laid out again each frame.
TEST_F(PauseTest, ALongHarbourAddressIsCutToTheOverlayOnce) {
    seaclient::HarbourClient client(seaclient::HarbourOptions{});
    SetActiveHarbour(&client, "http://" + std::string(20000, 'h') + ":1/");
    const int width = g_screenWidth - 40;
    const std::string& line = SharedSeasLine(g_fonts[0], width);
    EXPECT_LE(kit::GetTextWidth(g_fonts[0], line), width);
    EXPECT_EQ(line.rfind("Shared seas:  on, http://hhh", 0), 0u) << line;
    EXPECT_EQ(SharedSeasLine(g_fonts[0], width), line) << "kept for the next frame";
    SetActiveHarbour(nullptr, "");
    EXPECT_EQ(SharedSeasLine(g_fonts[0], width), "Shared seas:  off");
}

// A fresh save folder gets the help; it goes once the player has steered and lost a boat, and
// it changes nothing in the world.
TEST_F(PauseTest, FirstRunHelpGoesAfterSteeringAndALostBoat) {
    EXPECT_TRUE(g_pause.helpShown);
    Hold({kit::key::Up}, 30);
    EXPECT_TRUE(g_pause.helpShown) << "no boat lost yet";
    for (int pass = 0; pass < 1200 && g_pause.helpShown; ++pass) {
        RunPass(hands_);
    }
    EXPECT_FALSE(g_pause.helpShown);
}

// Only a save folder with neither a soul nor a record gets the help.
TEST(FirstRunHelpTest, ShowsOnlyWithoutSoulsAndRecord) {
    const struct {
        const char* what;
        const char* items;  // nullptr: no file
        const char* stats;
        bool shown;
    } cases[] = {
        {"no save files", nullptr, nullptr, true},
        {"empty save files", "", "highscore=0\n", true},
        {"a soul", "4000.500000000000,300.000000000000,0,125,1.500000000000,\n", nullptr, false},
        {"a record", nullptr, "highscore=5\n", false},
    };
    for (const auto& c : cases) {
        test::ScopedGameFolders dir(/*linkRes=*/true);
        fs::create_directory(SaveFolder());
        if (c.items != nullptr) {
            test::WriteWhole(records::ItemsPath(), c.items);
        }
        if (c.stats != nullptr) {
            test::WriteWhole(records::StatsPath(), c.stats);
        }
        {
            RunSession run(5, RunSession::Music::NoPlayer);
            run.Load();
            EXPECT_EQ(g_pause.helpShown, c.shown) << c.what;
        }
        ResetGame(0);
    }
}

}  // namespace
