/*
 * Keeps a harbour id and two lists of souls in text files, and moves shared souls between rows and
 * the live world. Reading drops a bad line and goes on, with a different check for each list;
 * writing builds the whole text first and replaces the file atomically. A shared row's type may
 * carry kSharedTypeOffset: rows taken from the world have it added, and rows put into the world
 * get it if they lack it.
 */
#include "records/HarbourFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "records/AtomicFile.h"
#include "records/HarbourAnswer.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace records {

namespace {

// Items lines, read as the items file is; unreadable lines read as zeros and are dropped by the
// caller's check.
std::vector<ItemRow> ReadRows(const std::string& path, std::size_t most,
                              bool (*keep)(const ItemRow&)) {
    std::vector<ItemRow> rows;
    ForEachTextLine(path, [&](const std::string& line) {
        // The limit counts rows kept, not lines read; later lines are still visited but ignored.
        if (rows.size() >= most) {
            return;
        }
        ItemRow row;
        if (ReadPlainItemLine(line, row) && keep(row)) {
            rows.push_back(row);
        }
    });
    return rows;
}

// Looser than IsRealSoul: the value need only be finite, and the type may come with or without the
// offset.
bool IsOnTheSea(const ItemRow& row) {
    const std::int32_t type =
        row.type >= kSharedTypeOffset ? row.type - kSharedTypeOffset : row.type;
    return row.x >= 0.0 && row.x <= kMaxSoulX && row.y >= kMinSoulY && row.y <= kMaxSoulY &&
           (type == 0 || type == 1) && std::isfinite(row.value) && row.age >= 0;
}

bool IsWaitingSoul(const ItemRow& row) {
    return IsRealSoul(row);
}

}  // namespace

std::string MakeHarbourId() {
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    while (id.size() < 32) {
        // Four draws of 32 bits give eight digits each, lowest four bits first: 0x1234abcd adds
        // "dcba4321".
        std::uint32_t bits = source();
        for (int i = 0; i < 8; ++i, bits >>= 4) {
            id.push_back(kDigits[bits & 15]);
        }
    }
    return id;
}

std::string LoadOrMakeHarbourId(const std::string& path) {
    std::vector<std::string> lines;
    ForEachTextLine(path, [&lines](const std::string& line) { lines.push_back(line); });
    if (lines.size() == 1 && IsPlayerId(lines[0])) {
        return lines[0];
    }
    const std::string id = MakeHarbourId();
    // The new id is returned even if this write fails; a later call may then make another.
    WriteFileAtomically(path, id + "\n");
    return id;
}

std::vector<ItemRow> ReadOutbox(const std::string& path) {
    return ReadRows(path, SIZE_MAX, IsWaitingSoul);
}

bool WriteOutbox(const std::string& path, std::span<const ItemRow> souls, std::string* failure) {
    std::string text;
    AppendItemsText(text, souls);
    return WriteFileAtomically(path, text, failure);
}

std::vector<ItemRow> ReadHarbourCache(const std::string& path) {
    return ReadRows(path, kMaxSharedSouls, IsOnTheSea);
}

bool WriteHarbourCache(const std::string& path, std::span<const ItemRow> souls,
                       std::string* failure) {
    std::string text;
    // `first` must not be asked for more than the span holds, hence the min. Souls past the limit
    // are dropped from the end.
    AppendItemsText(text, souls.first(std::min(souls.size(), kMaxSharedSouls)));
    return WriteFileAtomically(path, text, failure);
}

std::size_t AddSharedSouls(std::span<const ItemRow> souls) {
    for (const ItemRow& row : souls) {
        const std::int32_t type =
            row.type >= kSharedTypeOffset ? row.type : row.type + kSharedTypeOffset;
        auto* soul = new CItem(row.x, row.y, type, row.age);
        // Otherwise the item keeps the value its constructor gave it.
        if (row.value > 0.0) {
            soul->value = row.value;
        }
        // This mark is what SharedSoulsOfTheWorld looks for.
        soul->shared = 1;
        AddObject(soul);
    }
    return souls.size();
}

std::vector<ItemRow> SharedSoulsOfTheWorld() {
    std::vector<ItemRow> rows;
    // Both lists are searched, so souls still among the new objects are not missed.
    for (const std::vector<CObject*>* list : {&g_world.objectList, &g_world.newObjects}) {
        for (CObject* object : *list) {
            // The category is tested first, because the cast is only valid for an item.
            if (object->category == kCategoryItem && static_cast<CItem*>(object)->shared != 0) {
                rows.push_back({object->x, object->y,
                                static_cast<CItem*>(object)->type + kSharedTypeOffset,
                                object->Age(), object->GetMaxSpeed()});
            }
        }
    }
    return rows;
}

}  // namespace records
