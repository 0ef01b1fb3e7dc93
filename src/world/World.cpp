#include "world/World.h"

#include "base/Frame.h"
#include "world/Camera.h"
#include "world/Player.h"
#include "world/Rock.h"
#include "world/WorldIndex.h"

std::vector<CObject*> g_objectList;
std::vector<CObject*> g_newObjects;
std::vector<CObject*> g_popDamageList;
std::vector<CObject*> g_newPopDamages;
CPlayer* g_player = nullptr;

namespace {
WorldIndex g_worldIndex;
}  // namespace

CObject* AddObject(CObject* object) {
    g_newObjects.push_back(object);
    return object;
}

CObject* AddPopDamage(CObject* object) {
    g_newPopDamages.push_back(object);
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
            delete object;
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
    MergeNew(g_objectList, g_newObjects, &g_worldIndex);
    MergeNew(g_popDamageList, g_newPopDamages, nullptr);
    g_worldIndex.UpdatePass(g_objectList, StepObject);
    UpdateEveryObject(g_popDamageList);
}

void UpdateObjectsAllObjects() {
    MergeNew(g_objectList, g_newObjects, nullptr);
    MergeNew(g_popDamageList, g_newPopDamages, nullptr);
    // Every age is counted here; the index is rebuilt when it is next needed.
    for (CObject* object : g_objectList) {
        object->StopDerivingAge();
    }
    g_worldIndex.Clear();
    UpdateEveryObject(g_objectList);
    UpdateEveryObject(g_popDamageList);
}

void ResumeUpdating(CObject* object) {
    g_worldIndex.Resume(object);
}

void CollideObjects() {
    g_worldIndex.Sync(g_objectList);
    for (const WorldIndex::Pair& pair : g_worldIndex.FindPairs()) {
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
    for (std::size_t i = 0; i < g_objectList.size(); ++i) {
        CObject* a = g_objectList[i];
        if (a->dying != 0) {
            continue;
        }
        for (std::size_t j = i + 1; j < g_objectList.size(); ++j) {
            CObject* b = g_objectList[j];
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
    g_worldIndex.Sync(g_objectList);
    // Souls far from the screen draw nothing: only those within reach of it are visited.
    const double left = g_cameraX - kSpriteReach;
    const double right = g_cameraX + g_screenWidth + kSpriteReach;
    DrawList(g_worldIndex.FindDrawn(left, right));
    DrawList(g_popDamageList);
}

void DrawObjectsAllObjects() {
    DrawList(g_objectList);
    DrawList(g_popDamageList);
}

void ClearWorld() {
    for (auto* list : {&g_objectList, &g_newObjects, &g_popDamageList, &g_newPopDamages}) {
        for (CObject* object : *list) {
            delete object;
        }
        list->clear();
    }
    g_worldIndex.Clear();
    g_player = nullptr;
}

void ResetWorld() {
    ClearWorld();
    InitScenery();
    g_rockCountdown = 0.0;
}
