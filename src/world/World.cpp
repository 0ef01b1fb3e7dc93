#include "world/World.h"

#include <algorithm>
#include <array>

#include "base/Frame.h"
#include "world/Camera.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/PopDamage.h"
#include "world/WorldState.h"

namespace {
// Set by the layers above and not part of the sea: a reset leaves them.
DeletionWatcher deletionWatcher = nullptr;
// Told in the order of SoulListener, one slot each; the outbox is the last.
constexpr std::size_t kSoulListeners = static_cast<std::size_t>(SoulListener::Outbox) + 1;
std::array<SoulHandler, kSoulListeners> soulListeners{};
}  // namespace

void WatchDeletions(DeletionWatcher watcher) {
    deletionWatcher = watcher;
}

void ListenForSouls(SoulListener listener, SoulHandler handler) {
    soulListeners.at(static_cast<std::size_t>(listener)) = handler;
}

CItem* LeaveSoul(CItem* soul) {
    AddObject(soul);
    if (OwnerOf(*soul) != SoulOwner::Ours) {
        return soul;
    }
    const SoulRow row = soul->Row();
    for (const SoulHandler handler : soulListeners) {
        if (handler != nullptr) {
            handler(row);
        }
    }
    return soul;
}

void DeleteObject(CObject* object) {
    // Nothing may go on pointing at a deleted object: the boat and the numbers that may still
    // absorb hits are let go of here, and the layer above is told.
    if (static_cast<CObject*>(g_world.player) == object) {
        g_world.player = nullptr;
    }
    if (!g_world.popRegistry.empty()) {
        const auto found = std::find_if(g_world.popRegistry.begin(), g_world.popRegistry.end(),
                                        [object](CPopDamage* entry) { return entry == object; });
        if (found != g_world.popRegistry.end()) {
            g_world.popRegistry.erase(found);
        }
    }
    if (deletionWatcher != nullptr) {
        deletionWatcher(object);
    }
    delete object;
}

bool BoatPassRange(double& from, double& to) {
    const CPlayer* boat = g_world.player;
    if (boat == nullptr) {
        return false;
    }
    from = boat->x - boat->vx;  // the same sum as CItem's test, so nothing passed is missed
    to = boat->x;
    return from <= to;
}

CObject* AddObject(CObject* object) {
    g_world.newObjects.push_back(object);
    return object;
}

CObject* AddPopDamage(CObject* object) {
    g_world.newPopDamages.push_back(object);
    return object;
}

namespace {

// Room kept for the objects queued in one frame.
constexpr std::size_t kArrivalsKept = 4096;

void MergeNew(std::vector<CObject*>& live, std::vector<CObject*>& arrivals, WorldIndex* index) {
    if (index != nullptr) {
        index->Sync(live);
        index->AddArrivals(arrivals);
    }
    live.insert(live.end(), arrivals.begin(), arrivals.end());
    arrivals.clear();
    if (arrivals.capacity() > kArrivalsKept) {
        arrivals.shrink_to_fit();  // the whole sea arrived at start-up: not a frame's worth
    }
}

// One object's share of an update pass: a live object updates and ages; a retired one waits
// two passes. True when it is to be deleted now (on the third).
bool StepObject(CObject* object) {
    if (object->dying == 0) {
        object->Update();
        object->CountPass();
        return false;
    }
    if (object->dying <= 2) {
        ++object->dying;
        return false;
    }
    return true;
}

// Every object in turn. The list's length is read at every step because deletion shortens it.
void UpdateEveryObject(std::vector<CObject*>& list) {
    std::size_t i = 0;
    while (i < list.size()) {
        CObject* object = list[i];
        if (StepObject(object)) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            DeleteObject(object);
        } else {
            ++i;
        }
    }
}

void DrawList(const std::vector<CObject*>& list) {
    for (CObject* object : list) {
        if (object->dying == 0) {
            object->Draw();
        }
    }
}

}  // namespace

void UpdateObjects() {
    MergeNew(g_world.objectList, g_world.newObjects, &g_world.index);
    MergeNew(g_world.popDamageList, g_world.newPopDamages, nullptr);
    g_world.index.UpdatePass(g_world.objectList, {StepObject, BoatPassRange, DeleteObject});
    UpdateEveryObject(g_world.popDamageList);
}

void UpdateObjectsAllObjects() {
    MergeNew(g_world.objectList, g_world.newObjects, nullptr);
    MergeNew(g_world.popDamageList, g_world.newPopDamages, nullptr);
    // Every age is counted here; the index is rebuilt when it is next needed.
    for (CObject* object : g_world.objectList) {
        object->StopDerivingAge();
    }
    g_world.index.Clear();
    UpdateEveryObject(g_world.objectList);
    UpdateEveryObject(g_world.popDamageList);
}

void ResumeUpdating(CObject* object) {
    g_world.index.Resume(object);
}

void CollideObjects() {
    g_world.index.Sync(g_world.objectList);
    for (const WorldIndex::Pair& pair : g_world.index.FindPairs()) {
        CObject* a = pair.first;
        CObject* b = pair.second;
        // Either side may have been retired by an earlier pair of this pass.
        if (a->dying != 0 || b->dying != 0) {
            continue;
        }
        a->OnCollide(b);
        b->OnCollide(a);
    }
}

void CollideObjectsAllPairs() {
    for (std::size_t i = 0; i < g_world.objectList.size(); ++i) {
        CObject* a = g_world.objectList[i];
        if (a->dying != 0) {
            continue;
        }
        for (std::size_t j = i + 1; j < g_world.objectList.size(); ++j) {
            CObject* b = g_world.objectList[j];
            if (b->dying != 0 || a->dying != 0) {
                continue;
            }
            if (Overlap(*a, *b)) {
                a->OnCollide(b);
                b->OnCollide(a);
            }
        }
    }
}

void DrawObjects() {
    g_world.index.Sync(g_world.objectList);
    // Souls far from the screen draw nothing: only those within reach of it are visited.
    const double left = g_world.view.cameraX - kSpriteReach;
    const double right = g_world.view.cameraX + g_screenWidth + kSpriteReach;
    DrawList(g_world.index.FindDrawn(left, right));
    DrawList(g_world.popDamageList);
}

std::size_t CountSharedSoulsFrom(double x) {
    return g_world.index.CountFixedFrom(
        x, [](const CObject& object) { return OwnerOf(object) == SoulOwner::Shared; });
}

void DrawObjectsAllObjects() {
    DrawList(g_world.objectList);
    DrawList(g_world.popDamageList);
}

void LaunchBoat() {
    g_world.player = new CPlayer();
    AddObject(g_world.player);
}

void ClearWorld() {
    for (auto* list : {&g_world.objectList, &g_world.newObjects, &g_world.popDamageList,
                       &g_world.newPopDamages}) {
        for (CObject* object : *list) {
            DeleteObject(object);
        }
        list->clear();
    }
    g_world.index.Clear();
    g_world.player = nullptr;
}

void ResetWorld() {
    ClearWorld();
    g_world = WorldState{};
}
