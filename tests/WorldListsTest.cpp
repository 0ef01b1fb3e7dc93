// The world lists: arrival, update, retirement, deletion, and the pairwise collision pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// Records what happens to it in a shared journal.
struct Journal {
    std::vector<std::string> events;
};

// Holds the journal by reference and writes to it even from the destructor, so the journal must
// outlive every probe.
class Probe : public CObject {
public:
    Probe(Journal& journal, std::string name, double px = 0.0, double py = 0.0)
        : journal_(journal), name_(std::move(name)) {
        x = px;
        y = py;
    }
    ~Probe() override { journal_.events.push_back(name_ + ".deleted"); }

    void Update() override {
        journal_.events.push_back(name_ + ".update");
        if (retireOnUpdate) {
            Retire();
        }
        if (spawnOnUpdate) {
            // The child shares the parent's journal under the name with ".child" added. The flag
            // is then dropped, so a parent has one child and not one per frame.
            AddObject(new Probe(journal_, name_ + ".child"));
            spawnOnUpdate = false;
        }
    }
    void Draw() override { journal_.events.push_back(name_ + ".draw"); }
    void OnDeath() override { journal_.events.push_back(name_ + ".death"); }
    void OnCollide(CObject* other) override {
        // The cast is unchecked: a collision pass may run only while every object that can meet a
        // probe is a probe too. The test with the boat therefore never calls CollideObjects.
        journal_.events.push_back(name_ + ".hit:" + static_cast<Probe*>(other)->name_);
        if (retireOnCollide) {
            Retire();
        }
    }

    bool retireOnUpdate = false;
    bool retireOnCollide = false;
    bool spawnOnUpdate = false;

private:
    Journal& journal_;
    std::string name_;
};

class WorldListsTest : public ::testing::Test {
protected:
    // Runs while the journal member is still alive, which the probes need for their last
    // ".deleted" line.
    void TearDown() override { ClearWorld(); }

    // Compares whole lines, so "p.update" does not count "p.child.update".
    int Count(const std::string& event) const {
        int n = 0;
        for (const auto& e : journal.events) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
    void Frame() {
        UpdateObjects();
        CollideObjects();
        DrawObjects();
    }

    Journal journal;
};

TEST_F(WorldListsTest, RetiredObjectIsSkippedThenDeletedOnTheThirdPass) {
    auto* a = new Probe(journal, "a");
    auto* b = new Probe(journal, "b");  // overlaps a
    AddObject(a);
    AddObject(b);
    Frame();  // frame 0: both live
    a->retireOnUpdate = true;
    journal.events.clear();

    Frame();  // frame N: a retires in its own update
    EXPECT_EQ(Count("a.death"), 1);
    EXPECT_EQ(Count("a.draw"), 0) << "not drawn in the frame it retired";
    EXPECT_EQ(Count("b.hit:a"), 0) << "skipped by collisions from that moment";

    Frame();  // N+1
    Frame();  // N+2
    // Retired in frame N, the object stays in the list through N+1 and N+2, and the update of N+3
    // deletes it. Pointers to it hold until then.
    EXPECT_EQ(Count("a.deleted"), 0);
    EXPECT_EQ(g_world.objectList.size(), 2u);
    Frame();  // N+3
    EXPECT_EQ(Count("a.deleted"), 1);
    EXPECT_EQ(Count("a.update"), 1) << "no updates after retiring";
    EXPECT_EQ(Count("a.death"), 1) << "OnDeath runs once";
    ASSERT_EQ(g_world.objectList.size(), 1u);
    EXPECT_EQ(g_world.objectList[0], b);
}

TEST_F(WorldListsTest, RetiringTwiceCallsOnDeathOnce) {
    // Lives on the stack and is never added to the world, since the world deletes what is in its
    // lists.
    Probe probe(journal, "p");
    probe.Retire();
    probe.Retire();
    EXPECT_EQ(Count("p.death"), 1);
    // Still 1 after the second call: retiring again neither restarts nor advances the count.
    EXPECT_EQ(probe.dying, 1);
}

TEST_F(WorldListsTest, ObjectAddedDuringUpdateWaitsForTheNextFrame) {
    auto* parent = new Probe(journal, "p");
    parent->spawnOnUpdate = true;
    AddObject(parent);
    UpdateObjects();
    EXPECT_EQ(Count("p.child.update"), 0);
    // The child waits in newObjects, out of reach of the drawing pass. The next UpdateObjects
    // moves it into objectList and updates it in the same call, hence age 1 at the end.
    ASSERT_EQ(g_world.newObjects.size(), 1u);
    DrawObjects();
    EXPECT_EQ(Count("p.child.draw"), 0);
    UpdateObjects();
    DrawObjects();
    EXPECT_EQ(Count("p.child.update"), 1);
    EXPECT_EQ(Count("p.child.draw"), 1);
    EXPECT_EQ(g_world.objectList.back()->age, 1);
}

TEST_F(WorldListsTest, CollisionNeedsStrictOverlapAndTellsBothSidesInListOrder) {
    struct Case {
        double distance;
        bool hits;
    };
    // With the default hit size, 32.0 apart only touches and is no hit, while 31.9 overlaps.
    for (const Case c : {Case{32.0, false}, Case{31.9, true}, Case{40.0, false}}) {
        // Drops the ".deleted" lines that the previous case's ClearWorld wrote.
        journal.events.clear();
        AddObject(new Probe(journal, "a", 0.0, 0.0));
        AddObject(new Probe(journal, "b", 0.0, c.distance));
        UpdateObjects();
        CollideObjects();
        std::vector<std::string> expected;
        if (c.hits) {
            expected = {"a.hit:b", "b.hit:a"};
        }
        std::vector<std::string> hits;
        for (const auto& e : journal.events) {
            if (e.find(".hit:") != std::string::npos) {
                hits.push_back(e);
            }
        }
        EXPECT_EQ(hits, expected) << "distance " << c.distance;
        // Without this the next pair would also meet the probes of this case.
        ClearWorld();
    }
}

TEST_F(WorldListsTest, RetiredFirstObjectStopsCollidingButOthersStillMeet) {
    auto* a = new Probe(journal, "a");
    a->retireOnCollide = true;
    AddObject(a);
    AddObject(new Probe(journal, "b"));
    AddObject(new Probe(journal, "c"));
    UpdateObjects();
    journal.events.clear();
    CollideObjects();
    // All three overlap. The pair a and b is finished even though a retires during its own call,
    // so b still hears of a. The pair a and c is then skipped, and b and c meet as usual.
    const std::vector<std::string> expected = {"a.hit:b", "a.death", "b.hit:a", "b.hit:c",
                                               "c.hit:b"};
    EXPECT_EQ(journal.events, expected);
}

TEST_F(WorldListsTest, DeletingTheBoatClearsThePlayerPointerOnly) {
    auto* boat = new CPlayer();
    g_world.player = boat;
    auto* other = new Probe(journal, "o");
    AddObject(other);
    AddObject(boat);
    UpdateObjects();
    other->Retire();
    // Three updates are enough to delete the retired probe, and the player pointer must survive
    // that. The same three after the boat retires must clear it.
    for (int i = 0; i < 3; ++i) {
        UpdateObjects();
    }
    EXPECT_EQ(g_world.player, boat);
    boat->Retire();
    for (int i = 0; i < 3; ++i) {
        UpdateObjects();
    }
    EXPECT_EQ(g_world.player, nullptr);
}

TEST_F(WorldListsTest, PlainObjectMovesByItsVelocity) {
    auto* object = new CObject();
    object->vx = 1.5;
    object->vy = -2.0;
    AddObject(object);
    UpdateObjects();
    // The first update both takes the object in and moves it, so two calls make two moves: 2 * 1.5
    // = 3.0 and 2 * -2.0 = -4.0.
    UpdateObjects();
    EXPECT_DOUBLE_EQ(object->x, 3.0);
    EXPECT_DOUBLE_EQ(object->y, -4.0);
    EXPECT_EQ(object->age, 2);
}

}  // namespace
