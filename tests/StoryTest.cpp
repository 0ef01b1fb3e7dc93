// A whole stretch of play, headless and seeded: boats give out and sink, leave their souls,
// the banner starts the next boat, and later boats grow on the souls they pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GameFolders.h"
#include "StoryWorld.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/Game.h"
#include "audio/Sounds.h"
#include "base/Folders.h"
#include "kit/TestHooks.h"
#include "world/GameOver.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/PopDamage.h"
#include "world/WorldState.h"

namespace {

// What the player saw of one boat.
struct BoatLife {
    CPlayer* boat = nullptr;
    double startMaxSpeed = 0.0;
    std::int32_t startMaxHp = 0;
    double farthest = 0.0;
    double maxSpeedSeen = 0.0;
    std::int32_t maxHpSeen = 0;
    bool wasHit = false;  // its hit points dropped and a red number showed
    bool ended = false;
    double endX = 0.0, endY = 0.0;
    std::int32_t endHp = 0;
    std::optional<std::string> banner;
    std::int32_t soulType = -1;
};

class Story {
public:
    Story() {
        std::filesystem::create_directory(SaveFolder());
        g_stats = new CPLStats();
        AddObject(g_stats);
        g_world.player = new CPlayer();
        AddObject(g_world.player);
        Begin(g_world.player);
    }

    // One pass of the frame loop without drawing, with the pilot's keys.
    void Frame() {
        RunPass(watcher_);
        ++frames;
    }

    std::vector<BoatLife> lives;
    int frames = 0;
    int rocksBeforeX800 = 0;
    double farthestEver = 0.0;
    bool hunting = false;  // steer into rocks instead of cruising

private:
    void Begin(CPlayer* boat) {
        BoatLife life;
        life.boat = boat;
        life.startMaxSpeed = boat->maxSpeed;
        life.startMaxHp = boat->maxHp;
        lives.push_back(life);
    }

    // Z is kept held, so every banner restarts at once; the boat steers towards the nearest
    // rock ahead when hunting, else keeps to mid-sea.
    void Pilot() {
        kit::SetTestKey(kit::key::Z, true);
        double aimY = 420.0;
        if (hunting && g_world.player != nullptr) {
            double nearest = 1e9;
            for (CRock* rock : test::InWorld<CRock>()) {
                const double ahead = rock->x - g_world.player->x;
                if (ahead > 0.0 && ahead < nearest && rock->y < 580.0) {
                    nearest = ahead;
                    aimY = rock->y;
                }
            }
        }
        const double dy = g_world.player != nullptr ? aimY - g_world.player->y : 0.0;
        kit::SetTestKey(kit::key::Up, dy < -4.0);
        kit::SetTestKey(kit::key::Down, dy > 4.0);
    }

    void Watch() {
        BoatLife& life = lives.back();
        CPlayer* boat = life.boat;
        if (!life.ended) {
            life.farthest = std::max(life.farthest, boat->x);
            life.maxSpeedSeen = std::max(life.maxSpeedSeen, boat->maxSpeed);
            life.maxHpSeen = std::max(life.maxHpSeen, boat->maxHp);
            farthestEver = std::max(farthestEver, boat->x);
            if (boat->hp < boat->maxHp && RedNumberShowing()) {
                life.wasHit = true;
            }
        }
        if (farthestEver < 800.0 && !test::InWorld<CRock>().empty()) {
            ++rocksBeforeX800;
        }
        if (!life.ended && boat->dying != 0) {
            life.ended = true;
            life.endX = boat->x;
            life.endY = boat->y;
            life.endHp = boat->hp;
            FindRemains(life);
        }
        if (g_world.player != nullptr && g_world.player != boat) {
            Begin(g_world.player);
        }
    }

    static bool RedNumberShowing() {
        for (CPopDamage* number : test::InWorld<CPopDamage>()) {
            if (number->side == 1) {
                return true;
            }
        }
        return false;
    }

    static void FindRemains(BoatLife& life) {
        for (CGameOver* banner : test::Queued<CGameOver>()) {
            life.banner = banner->Text();
        }
        for (CItem* soul : test::Queued<CItem>()) {
            if (soul->x == life.endX && soul->y == life.endY) {
                life.soulType = soul->type;
            }
        }
    }

    // The pilot's hands before each pass reads the input; the watch after the pass's work.
    class Watcher : public PassWatcher {
    public:
        explicit Watcher(Story& story) : story_(story) {}
        void PassStarting() override { story_.Pilot(); }
        bool DrawsPass(bool) const override { return false; }
        void WorkEnded(bool) override { story_.Watch(); }

    private:
        Story& story_;
    };
    Watcher watcher_{*this};
};

class StoryTest : public ::testing::Test {
protected:
    test::ScopedGameFolders folders;
    test::StoryWorld world{20240611};
};

// Souls left by the boats before `index`, as (x, type).
std::vector<std::pair<double, std::int32_t>> SoulsBefore(const Story& story, std::size_t index) {
    std::vector<std::pair<double, std::int32_t>> souls;
    for (std::size_t i = 0; i < index; ++i) {
        souls.emplace_back(story.lives[i].endX, story.lives[i].soulType);
    }
    return souls;
}

TEST_F(StoryTest, BoatsGiveOutSinkAndGrowOnTheSoulsOfThoseBefore) {
    Story story;
    // Cruise until a boat has got well past the first rocks, then go looking for them until
    // one is sunk, then cruise again until a later boat sails past the wreck.
    while (story.frames < 20000 && story.farthestEver < 1500.0) {
        story.Frame();
    }
    story.hunting = true;
    auto firstSunk = story.lives.end();
    while (story.frames < 30000 && firstSunk == story.lives.end()) {
        story.Frame();
        firstSunk = std::find_if(story.lives.begin(), story.lives.end(),
                                 [](const BoatLife& l) { return l.ended && l.endHp <= 0; });
    }
    ASSERT_NE(firstSunk, story.lives.end()) << "no boat was sunk in " << story.frames;
    const std::size_t sunkIndex = firstSunk - story.lives.begin();
    const double wreckX = firstSunk->endX;
    story.hunting = false;
    const auto passedWreck = [&] {
        for (std::size_t i = sunkIndex + 1; i < story.lives.size(); ++i) {
            if (story.lives[i].farthest > wreckX + 1.0) {
                return true;
            }
        }
        return false;
    };
    while (story.frames < 60000 && !passedWreck()) {
        story.Frame();
    }
    ASSERT_TRUE(passedWreck()) << "no boat got past the wreck at " << wreckX;

    EXPECT_EQ(story.rocksBeforeX800, 0) << "rocks only once a boat is past x 800";
    const BoatLife& first = story.lives.front();
    EXPECT_GT(first.endHp, 0) << "the first boat cannot reach the rocks; it gives out";
    EXPECT_EQ(first.banner, "沈  没");
    EXPECT_EQ(first.soulType, 0);

    ASSERT_EQ(story.lives.back().ended, false) << "Z held: the next boat is always out";
    for (std::size_t i = 0; i + 1 < story.lives.size(); ++i) {
        SCOPED_TRACE("boat " + std::to_string(i));
        const BoatLife& life = story.lives[i];
        ASSERT_TRUE(life.ended);
        const bool sunk = life.endHp <= 0;
        EXPECT_EQ(life.banner, sunk ? "撃  沈" : "沈  没");
        EXPECT_EQ(life.soulType, sunk ? 1 : 0) << "a soul where it stopped";
        // Passing a soul of each kind shows in the boat's maximums.
        bool passedSpeedSoul = false;
        bool passedHealthSoul = false;
        for (const auto& [soulX, type] : SoulsBefore(story, i)) {
            if (life.farthest > soulX + 1.0) {
                (type == 0 ? passedSpeedSoul : passedHealthSoul) = true;
            }
        }
        EXPECT_EQ(life.maxSpeedSeen > life.startMaxSpeed, passedSpeedSoul);
        EXPECT_EQ(life.maxHpSeen > life.startMaxHp, passedHealthSoul);
    }
    EXPECT_TRUE(story.lives[sunkIndex].wasHit) << "its hit points dropped under a red number";
    EXPECT_GT(story.lives.size(), 5u);
}

}  // namespace
