// The indexed collision and drawing passes against the plain loops over every object: random
// worlds must hear exactly the same calls in the same order, and end in the same state.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/Music.h"
#include "kit/Random.h"
#include "world/Camera.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// Both the recorders and the sprites write here. RunWorld and DrawWorld empty it before a pass and
// copy it out afterwards, so one pass never sees another's lines.
std::vector<std::string> g_journal;

// A test object with a collision response: it writes every call down and may retire on a hit.
class Recorder : public CObject {
public:
    Recorder(int id, bool fixed, bool responds, bool retireOnHit)
        : id_(id), fixed_(fixed), responds_(responds), retireOnHit_(retireOnHit) {}
    void OnCollide(CObject* other) override {
        if (!responds_) {
            return;  // a passive object: its collisions change nothing
        }
        g_journal.push_back(std::to_string(id_) + ">" + Name(other));
        if (retireOnHit_) {
            Retire();
        }
    }
    bool RespondsToCollision() const override { return responds_; }
    bool IsFixed() const override { return fixed_; }
    int id() const { return id_; }

    // The two passes under comparison run on separately built worlds, so a pointer would differ
    // between them. Recorders go by id, everything else by position, which repeats for the same
    // seed.
    static std::string Name(const CObject* object) {
        if (const auto* recorder = dynamic_cast<const Recorder*>(object)) {
            return std::to_string(recorder->id());
        }
        std::ostringstream text;
        text << "(" << object->x << "," << object->y << ")";
        return text.str();
    }

private:
    int id_;
    bool fixed_;
    bool responds_;
    bool retireOnHit_;
};

// Builds the same random world for the same seed: recorders of every kind, souls, rocks, boats,
// some already retired, crowded into a small sea so that many pairs overlap.
void BuildWorld(unsigned seed, int count) {
    // The order of the draws is part of the world: kind, x, y, then a width only for some kinds.
    // The same seed gives the same objects only while both builds take this path.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> position(0.0, 300.0);
    std::uniform_real_distribution<double> width(1.0, 60.0);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < count; ++i) {
        CObject* object = nullptr;
        const int k = kind(random);
        const double x = position(random);
        const double y = position(random);
        if (k <= 4) {
            // Kind 0 is fixed and responds, 1 is fixed and passive, 2 and 3 move and retire on
            // their first hit, 4 moves and stays. Retiring in the middle of a pass is what makes
            // the order of pairs matter.
            object = new Recorder(i, k <= 1, k != 1, k == 2 || k == 3);
        } else if (k == 5) {
            object = new CItem(x, y, i % 2);
        } else if (k == 6) {
            object = new CRock(x, y);
        } else if (k == 7) {
            auto* boat = new CPlayer();
            boat->vx = width(random) / 10.0;
            object = boat;
        } else {
            object = new CObject();
        }
        object->x = x;
        object->y = y;
        if (k <= 4 || k == 8) {
            object->hitW = width(random);
        }
        // About one object in ten is already retired before the pass begins, so both passes have
        // to leave it out alike.
        if (kind(random) == 0) {
            object->dying = 1;
        }
        // Goes straight into the list rather than through AddObject, so the collision pass meets
        // these objects without an UpdateObjects before it.
        g_world.objectList.push_back(object);
    }
}

std::vector<std::string> WorldState() {
    std::vector<std::string> state;
    for (const CObject* object : g_world.objectList) {
        std::ostringstream line;
        line << Recorder::Name(object) << " dying=" << int(object->dying)
             << " hp=" << const_cast<CObject*>(object)->GetHP() << " vx=" << object->vx;
        state.push_back(line.str());
    }
    // The next random number shows whether both passes drew equally often from the game's
    // generator, even where no object shows a difference.
    state.push_back("next random " + std::to_string(kit::RandomInt()));
    return state;
}

struct Outcome {
    std::vector<std::string> calls;
    std::vector<std::string> state;
};

// Seeding comes before building, so random numbers taken by constructors or by collisions start
// from the same point in both runs. The outcome is copied before ClearWorld takes the objects
// away.
Outcome RunWorld(unsigned seed, int count, void (*collide)()) {
    ClearWorld();
    g_journal.clear();
    g_music.bgmSlots[2] = -2;  // boats start their music without an error box
    kit::SeedRandom(seed);
    BuildWorld(seed, count);
    collide();
    Outcome outcome{g_journal, WorldState()};
    ClearWorld();
    return outcome;
}

TEST(WorldIndexTest, RandomWorldsHearTheSameCollisionsAsTheAllPairsLoop) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // Sizes run from 5 to 154 objects: seed 1 gives 5 + 7 = 12, and seed 200 gives 5 + 1400 %
        // 150 = 55.
        const int count = 5 + static_cast<int>(seed * 7 % 150);
        const Outcome reference = RunWorld(seed, count, CollideObjectsAllPairs);
        const Outcome indexed = RunWorld(seed, count, CollideObjects);
        ASSERT_EQ(indexed.calls, reference.calls) << "seed " << seed;
        ASSERT_EQ(indexed.state, reference.state) << "seed " << seed;
    }
}

TEST(WorldIndexTest, IndexFollowsObjectsThatArriveAndLeaveThroughTheLists) {
    ClearWorld();
    g_journal.clear();
    auto* mover = new Recorder(1, false, true, false);
    AddObject(mover);
    for (int i = 0; i < 5; ++i) {
        // The souls are passive, so a meeting leaves one line, the mover's, and not one for each
        // side.
        auto* soul = new Recorder(10 + i, true, false, false);
        soul->x = 100.0 * i;
        AddObject(soul);
    }
    UpdateObjects();
    for (int i = 0; i < 5; ++i) {
        // The position is changed by hand with no UpdateObjects in between, so each collision pass
        // must find the moving object where it stands now. Five off a soul overlaps that one
        // alone, as the souls are 100 apart.
        mover->x = 100.0 * i + 5.0;
        CollideObjects();
    }
    const std::vector<std::string> expected = {"1>10", "1>11", "1>12", "1>13", "1>14"};
    EXPECT_EQ(g_journal, expected);

    // The mover arrived first and holds index 0, so index 2 is the second soul, id 11.
    g_world.objectList[2]->Retire();  // the soul at x 100
    for (int i = 0; i < 3; ++i) {
        UpdateObjects();
    }
    g_journal.clear();
    // The same spot where the mover met soul 11 before, so an empty journal can only come from the
    // soul's absence.
    mover->x = 105.0;
    CollideObjects();
    EXPECT_TRUE(g_journal.empty()) << "a deleted soul is gone from the index";
    ClearWorld();
}

// Draws write their name down; a soul-like sprite only when it may show on screen.
class Sprite : public CObject {
public:
    Sprite(int id, bool fixed, bool nearOnly) : id_(id), fixed_(fixed), nearOnly_(nearOnly) {}
    void Draw() override {
        // A near-only sprite checks the screen itself, so it stays silent off screen even when the
        // plain loop calls it. That lets the indexed pass skip it without changing the journal.
        if (!nearOnly_ || MayShowOnScreen(x, y)) {
            g_journal.push_back("draw " + std::to_string(id_));
        }
    }
    bool IsFixed() const override { return fixed_; }
    bool IsDrawnOnlyNearItself() const override { return nearOnly_; }

private:
    int id_;
    bool fixed_;
    bool nearOnly_;
};

std::vector<std::string> DrawWorld(unsigned seed, double cameraX, void (*draw)()) {
    ClearWorld();
    g_journal.clear();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(-2000.0, 4000.0);
    std::uniform_int_distribution<int> kind(0, 5);
    for (int i = 0; i < 300; ++i) {
        const int k = kind(random);
        // Kinds 0 to 2 are fixed and near-only, 3 is fixed but drawn wherever it is, and 4 and 5
        // are neither. The last three must be drawn even far off screen.
        auto* sprite = new Sprite(i, k <= 3, k <= 2);
        sprite->x = along(random);
        sprite->y = along(random) / 4.0;
        if (kind(random) == 0) {
            sprite->dying = 1;
        }
        AddObject(sprite);
    }
    UpdateObjects();
    g_world.view.cameraX = cameraX;
    draw();
    auto journal = g_journal;
    ClearWorld();
    return journal;
}

TEST(WorldIndexTest, DrawingVisitsOnlyWhatShowsYetDrawsTheSameInTheSameOrder) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // The camera goes from -1400 at seed 1 to 2500 at seed 40, inside the stretch from -2000
        // to 4000 where the sprites lie.
        const double cameraX = -1500.0 + 100.0 * seed;
        const auto reference = DrawWorld(seed, cameraX, DrawObjectsAllObjects);
        const auto indexed = DrawWorld(seed, cameraX, DrawObjects);
        // Two empty journals would match and prove nothing.
        ASSERT_FALSE(reference.empty());
        ASSERT_EQ(indexed, reference) << "seed " << seed;
    }
    ResetWorld();
}

}  // namespace
