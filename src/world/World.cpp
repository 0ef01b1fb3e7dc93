#include "world/World.h"

#include "world/Player.h"

std::vector<CObject*> g_objectList;
std::vector<CObject*> g_newObjects;
std::vector<CObject*> g_popDamageList;
std::vector<CObject*> g_newPopDamages;
CPlayer* g_player = nullptr;

CObject* AddObject(CObject* object) {
    g_newObjects.push_back(object);
    return object;
}

CObject* AddPopDamage(CObject* object) {
    g_newPopDamages.push_back(object);
    return object;
}

namespace {

void MergeNew(std::vector<CObject*>& live, std::vector<CObject*>& arrivals) {
    live.insert(live.end(), arrivals.begin(), arrivals.end());
    arrivals.clear();
}

// Live objects update; retired ones wait two passes and are deleted on the third. The list's
// length is read at every step because an update may not remove anything but deletion does.
void UpdateList(std::vector<CObject*>& list) {
    std::size_t i = 0;
    while (i < list.size()) {
        CObject* object = list[i];
        if (object->dying == 0) {
            object->Update();
            ++object->age;
            ++i;
        } else if (object->dying <= 2) {
            ++object->dying;
            ++i;
        } else {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            delete object;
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
    MergeNew(g_objectList, g_newObjects);
    MergeNew(g_popDamageList, g_newPopDamages);
    UpdateList(g_objectList);
    UpdateList(g_popDamageList);
}

void CollideObjects() {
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
            const double dx = a->x - b->x;
            const double dy = a->y - b->y;
            const double reach = (a->hitW + b->hitW) * 0.5;
            if (reach * reach > dx * dx + dy * dy) {
                a->OnCollide(b);
                b->OnCollide(a);
            }
        }
    }
}

void DrawObjects() {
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
    g_player = nullptr;
}
