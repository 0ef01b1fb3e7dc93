// The update pass that visits souls only where the boat passed, against the plain loop over
// every object: random worlds over many frames must hand out the same bonuses in the same order,
// and every object must end each frame in the same state, its age included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "StoryWorld.h"
#include "audio/Music.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

std::vector<std::string> g_journal;

std::string Hex(double value) {
    std::ostringstream text;
    text << std::hexfloat << value;
    return text.str();
}

// A boat with a scripted course (its own generator): forward mostly, at times still or going
// back, now and then jumping. It notes every bonus, exactly.
class ScriptedBoat : public CPlayer {
public:
    explicit ScriptedBoat(unsigned seed) : random_(seed) {}
    void Update() override {
        std::uniform_int_distribution<int> move(0, 9);
        const int m = move(random_);
        vx = m == 0 ? 0.0 : m == 1 ? -3.0 : m == 2 ? 40.0 : 0.5 + m;
        x += vx;
    }
    void ReceiveBonus(std::int32_t type, double amount) override {
        g_journal.push_back("bonus " + std::to_string(type) + " " + Hex(amount));
    }

private:
    std::mt19937 random_;
};

// An ordinary object that, on its own generator, reads souls' ages in the middle of a pass,
// retires souls, brings new souls in, sinks the boat or retires itself, and replaces a lost
// boat.
class Meddler : public CObject {
public:
    Meddler(int id, unsigned seed) : id_(id), random_(seed) {}
    void Update() override {
        std::uniform_int_distribution<int> act(0, 39);
        const int a = act(random_);
        CItem* soul = AnySoul();
        if (a < 6 && soul != nullptr) {
            g_journal.push_back(Name() + " reads age " + std::to_string(soul->Age()));
        } else if (a < 8 && soul != nullptr) {
            g_journal.push_back(Name() + " retires a soul of age " + std::to_string(soul->Age()));
            soul->Retire();
        } else if (a < 10) {
            std::uniform_real_distribution<double> along(0.0, 400.0);
            AddObject(new CItem(along(random_), 300.0, a % 2));
        } else if (a == 10) {
            Retire();
        } else if (a == 11 && g_world.player != nullptr) {
            g_journal.push_back(Name() + " sinks the boat");
            g_world.player->Retire();
        }
        if (g_world.player == nullptr) {
            g_world.player = new ScriptedBoat(static_cast<unsigned>(random_()));
            AddObject(g_world.player);
        }
    }
    void OnDeath() override { g_journal.push_back(Name() + " retires"); }

private:
    std::string Name() const { return "meddler " + std::to_string(id_); }
    CItem* AnySoul() {
        std::uniform_int_distribution<std::size_t> pick(0, g_world.objectList.size() - 1);
        return dynamic_cast<CItem*>(g_world.objectList[pick(random_)]);
    }

    int id_;
    std::mt19937 random_;
};

// Souls crowded into a short sea with the boat sailing over it, meddlers among them; a few souls
// without a usable x, some with ages near the top.
void BuildWorld(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(0.0, 400.0);
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<std::int32_t> age(0, 100'000);
    for (int i = 0; i < 300; ++i) {
        const int k = kind(random);
        if (k == 0) {
            AddObject(new Meddler(i, static_cast<unsigned>(random())));
        } else if (k == 1) {
            auto* boat = new ScriptedBoat(static_cast<unsigned>(random()));
            g_world.player = boat;
            AddObject(boat);
        } else {
            const double x = k == 2 ? std::nan("") : along(random);
            const std::int32_t soulAge =
                k == 3 ? std::numeric_limits<std::int32_t>::max() - 3 : age(random);
            AddObject(new CItem(x, 250.0 + k * 10.0, k % 2 + (k == 4 ? 1000 : 0), soulAge));
        }
    }
}

void NoteWorldState() {
    for (CObject* object : g_world.objectList) {
        std::ostringstream line;
        line << typeid(*object).name() << " x=" << Hex(object->x) << " age=" << object->Age()
             << " dying=" << int(object->dying) << " value=" << Hex(object->GetMaxSpeed());
        g_journal.push_back(line.str());
    }
}

std::vector<std::string> RunWorld(unsigned seed, int frames, void (*update)()) {
    test::StoryWorld world;
    g_music.bgmSlots[2] = -2;  // boats start their music without an error box
    g_journal.clear();
    BuildWorld(seed);
    for (int frame = 0; frame < frames; ++frame) {
        g_journal.push_back("frame " + std::to_string(frame));
        update();
        CollideObjects();
        NoteWorldState();
    }
    return g_journal;
}

TEST(UpdatePassTest, RandomWorldsMatchThePlainLoopFrameByFrame) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const auto plain = RunWorld(seed, 60, UpdateObjectsAllObjects);
        const auto indexed = RunWorld(seed, 60, UpdateObjects);
        ASSERT_EQ(indexed.size(), plain.size()) << "seed " << seed;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(indexed[i], plain[i]) << "seed " << seed << ", line " << i;
        }
    }
}

// A world where the boat stands still: no soul is passed, so the pass visits none of them, yet
// they age every frame, and each stops at the top of its range.
TEST(UpdatePassTest, SkippedSoulsAgeAndStopAtTheTop) {
    test::StoryWorld world;
    g_music.bgmSlots[2] = -2;
    auto* young = new CItem(100.0, 300.0, 0, 5);
    auto* old = new CItem(200.0, 300.0, 0, std::numeric_limits<std::int32_t>::max() - 1);
    AddObject(young);
    AddObject(old);
    for (int frame = 0; frame < 3; ++frame) {
        UpdateObjects();
    }
    EXPECT_EQ(young->Age(), 8);
    EXPECT_EQ(old->Age(), std::numeric_limits<std::int32_t>::max());
    young->Retire();
    UpdateObjects();
    EXPECT_EQ(young->Age(), 8) << "a retired soul ages no more";
    EXPECT_EQ(young->dying, 2);
}

}  // namespace
