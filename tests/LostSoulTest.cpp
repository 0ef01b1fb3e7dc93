// Where a lost boat's soul goes: the world hands it to the saves and, while the seas are shared,
// to the harbour's outbox, the saves first; another player's soul goes to neither.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GameFolders.h"
#include "SaveLines.h"
#include "TestSupport.h"
#include "app/FramePass.h"
#include "app/RunSession.h"
#include "base/TextLines.h"
#include "records/SaveFiles.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "seaclient/HarbourFiles.h"
#include "seaclient/SharedSeas.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

// Nothing listens here: what is posted waits in the outbox for the next run.
constexpr const char* kNoHarbour = "http://127.0.0.1:9/";
// The save files write numbers to twelve decimals.
constexpr double kWritten = 1e-9;

// Passes without pictures; the shared souls handed to it join in the next pass.
class Hands : public PassWatcher {
public:
    bool DrawsPass(bool) const override { return false; }
    std::vector<records::ItemRow> SharedSoulsJoining() override {
        return std::exchange(joining, {});
    }
    std::vector<records::ItemRow> joining;
};

// What each probe heard, in the order heard.
std::vector<std::string> heard;

void SavesProbe(const SoulRow& soul) {
    heard.push_back("saves " + std::to_string(soul.x));
}

void OutboxProbe(const SoulRow& soul) {
    heard.push_back("outbox " + std::to_string(soul.x));
}

// The listeners are told in their fixed order, whatever the order they were set in; only a
// boat's own soul, left through the world, is told of.
TEST(LostSoulTest, ListenersHearEachOwnSoulOnceSavesFirst) {
    ClearWorld();
    heard.clear();
    ListenForSouls(SoulListener::Outbox, OutboxProbe);
    ListenForSouls(SoulListener::Saves, SavesProbe);

    LeaveSoul(new CItem(100.0, 300.0, 1));
    auto* shared = new CItem(200.0, 300.0, 1000);
    shared->shared = 1;
    LeaveSoul(shared);
    AddObject(new CItem(300.0, 300.0, 0));  // a saved soul read back: joins, is not lost anew
    seaclient::AddSharedSouls(std::vector<records::ItemRow>{{400.0, 300.0, 0, 0, 1.0}});
    EXPECT_EQ(heard, (std::vector<std::string>{"saves 100.000000", "outbox 100.000000"}));
    EXPECT_EQ(g_world.newObjects.size(), 4u) << "every soul joins the sea all the same";

    ListenForSouls(SoulListener::Outbox, nullptr);
    ResetSaves();  // the saves' own listener back
    ClearWorld();
}

struct Outcome {
    std::vector<std::string> itemsAfterTheLoss;  // the items file once the pass of the loss ends
    std::vector<std::string> itemsAfterTheNext;  // ... and once the pass after it ends
    std::vector<records::ItemRow> outbox;        // the souls waiting for the harbour at the end
    SoulRow lost;                                // the soul the boat left
};

// A real run in which the boat runs out of power in its second pass, with another player's
// soul joining in that pass when asked.
Outcome LoseABoat(bool seasShared, bool anotherPlayersSoul) {
    test::ScopedGameFolders folders(/*linkRes=*/true);
    Outcome outcome;
    {
        RunSession run(41, RunSession::Music::NoPlayer);
        if (seasShared) {
            run.ShareSeas(kNoHarbour);
        }
        EXPECT_EQ(run.Load(), 0);
        Hands hands;
        RunPass(hands);
        CPlayer* boat = g_world.player;
        EXPECT_NE(boat, nullptr);
        if (boat == nullptr) {
            return outcome;
        }
        boat->power = 0.0;
        boat->vx = 0.0;
        if (anotherPlayersSoul) {
            hands.joining.push_back({boat->x + 40.0, boat->y, 1, 0, 2.5});
        }
        RunPass(hands);
        FinishSaves();
        outcome.itemsAfterTheLoss = test::SaveFileLines(records::ItemsPath());
        for (const CObject* object : g_world.newObjects) {
            if (OwnerOf(*object) == SoulOwner::Ours) {
                outcome.lost = static_cast<const CItem*>(object)->Row();
            }
        }
        RunPass(hands);
        FinishSaves();
        outcome.itemsAfterTheNext = test::SaveFileLines(records::ItemsPath());
        run.End();
    }
    outcome.outbox = seaclient::ReadOutbox(records::OutboxPath());
    return outcome;
}

// A boat ends: its soul reaches the items file in the pass after, once it has joined the world
// list, and the outbox only while the seas are shared, as it was born. Another player's soul
// joining meanwhile is neither saved nor sent.
TEST(LostSoulTest, ALostBoatsSoulReachesTheSavesAndWhileSharedTheOutbox) {
    const struct {
        const char* what;
        bool seasShared;
        bool anotherPlayersSoul;
        bool sent;
    } cases[] = {
        {"seas not shared", false, false, false},
        {"seas shared", true, false, true},
        {"not shared, another player's soul joins", false, true, false},
        {"shared, another player's soul joins", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = LoseABoat(c.seasShared, c.anotherPlayersSoul);
        ASSERT_NE(outcome.lost.x, 0.0) << "the boat left no soul";
        EXPECT_TRUE(outcome.itemsAfterTheLoss.empty()) << "saved before it joined the world";
        ASSERT_EQ(outcome.itemsAfterTheNext.size(), 1u);
        const auto fields =
            SplitFields(outcome.itemsAfterTheNext[0], ',', EmptyFields::TrailingDropped, 5);
        ASSERT_EQ(fields.size(), 5u);
        EXPECT_NEAR(records::ReadLenientDouble(fields[0]), outcome.lost.x, kWritten);
        EXPECT_NEAR(records::ReadLenientDouble(fields[1]), outcome.lost.y, kWritten);
        EXPECT_EQ(records::ReadLenientInt(fields[2]), outcome.lost.type);
        ASSERT_EQ(outcome.outbox.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const records::ItemRow& sent = outcome.outbox[0];
            EXPECT_NEAR(sent.x, outcome.lost.x, kWritten);
            EXPECT_NEAR(sent.y, outcome.lost.y, kWritten);
            EXPECT_EQ(sent.type, outcome.lost.type);
            EXPECT_EQ(sent.age, 0);
            EXPECT_NEAR(sent.value, SoulValueAtBirth(outcome.lost.x), kWritten);
        }
    }
}

}  // namespace
