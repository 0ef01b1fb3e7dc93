/*
 * Turns three small text files into rows or an id and back, and moves soul rows between the
 * cache's form and live world objects. Reads of souls pass through one line filter, which hands
 * back both the rows and whether the run may write the file. The writers do not look at that
 * answer themselves, so the caller has to keep it from the read and honour it before writing. The
 * two functions that touch the world use g_world with no lock, so they belong on the thread that
 * steps it.
 */
#include "seaclient/HarbourFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <random>

#include "records/AtomicFile.h"
#include "records/SaveFiles.h"
#include "seaclient/HarbourAnswer.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace seaclient {

namespace {

// Items lines, read as the items file is, by its rules; unreadable lines read as zeros and are
// dropped by `keep`. Whether this run may write the file goes to `mayWrite`.
std::vector<ItemRow> ReadRows(const std::string& path, const char* holds, std::size_t most,
                              std::size_t largestFile,
                              const std::function<bool(const ItemRow&)>& keep, bool* mayWrite) {
    std::vector<ItemRow> rows;
    bool writable = false;
    try {
        writable = records::ReadSaveFile(
            path, holds,
            [&](const std::string& line) {
                ItemRow row;
                // The count is tested first, so lines past the cap are neither parsed nor shown to
                // `keep`, which may carry state from row to row. Reading still goes on to the end
                // of the file.
                if (rows.size() < most && records::ReadPlainItemLine(line, row) && keep(row)) {
                    rows.push_back(row);
                }
            },
            {}, {largestFile, kMaxSoulLineBytes});
    } catch (const std::bad_alloc&) {
        // The throw skips the assignment, so `writable` is still false here. That keeps an emptied
        // list from replacing a full file.
        std::fprintf(stderr, "rowcraft: %s does not fit in memory; this run will not write it\n",
                     path.c_str());
        std::fflush(stderr);
        rows.clear();
        rows.shrink_to_fit();
    }
    if (mayWrite != nullptr) {
        *mayWrite = writable;
    }
    return rows;
}

bool IsOnTheSea(const ItemRow& row) {
    // Both forms pass: 1001 and 1 are each type 1, while 1002 becomes 2 and is dropped below.
    const std::int32_t type =
        row.type >= kSharedTypeOffset ? row.type - kSharedTypeOffset : row.type;
    // A NaN in x or y fails its comparisons and so is dropped; `value` has no range here and needs
    // its own test.
    return row.x >= 0.0 && row.x <= seas::kMaxSoulX && row.y >= seas::kMinSoulY &&
           row.y <= seas::kMaxSoulY && (type == 0 || type == 1) && std::isfinite(row.value) &&
           row.age >= 0;
}

}  // namespace

std::string MakeHarbourId() {
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    while (id.size() < 32) {
        std::uint32_t bits = source();
        // Each draw gives eight digits, lowest four bits first: 0x1234abcd adds "dcba4321". Four
        // draws make the 32.
        for (int i = 0; i < 8; ++i, bits >>= 4) {
            id.push_back(kDigits[bits & 15]);
        }
    }
    return id;
}

std::string LoadOrMakeHarbourId(const std::string& path) {
    std::string first;
    std::size_t lines = 0;
    const bool mayWrite = records::ReadSaveFile(path, "the id",
                                                [&](const std::string& line) {
                                                    if (lines++ == 0) {
                                                        first = line;
                                                    }
                                                },
                                                {}, {kMaxHarbourIdBytes, kMaxHarbourIdBytes});
    // Exactly one line counts: an empty or missing file gives 0, and a good id followed by a
    // second line is replaced too.
    if (lines == 1 && seas::IsPlayerId(first)) {
        return first;
    }
    const std::string id = MakeHarbourId();
    if (mayWrite) {
        records::WriteFileAtomically(path, id + "\n");
    }
    return id;
}

std::vector<ItemRow> ReadOutbox(const std::string& path, bool* mayWrite) {
    return ReadRows(path, "the souls waiting for the harbour", kMaxOutboxSouls, kMaxOutboxBytes,
                    IsRealSoul, mayWrite);
}

bool WriteOutbox(const std::string& path, std::span<const ItemRow> souls, std::string* failure) {
    std::string text;
    records::AppendItemsText(text, souls);
    return records::WriteFileAtomically(path, text, failure);
}

std::vector<ItemRow> ReadHarbourCache(const std::string& path, bool* mayWrite) {
    // Starts empty at each read, so rows are admitted in file order. The sea test comes before
    // Admit, so a row that is dropped anyway is not put to the density.
    SoulDensity density;
    return ReadRows(
        path, "the shared souls", kMaxSharedSouls, kMaxHarbourCacheBytes,
        [&density](const ItemRow& row) { return IsOnTheSea(row) && density.Admit(row.x); },
        mayWrite);
}

bool WriteHarbourCache(const std::string& path, std::span<const ItemRow> souls,
                       std::string* failure) {
    std::string text;
    // The smaller count is needed because first() is undefined for more rows than the span holds.
    records::AppendItemsText(text, souls.first(std::min(souls.size(), kMaxSharedSouls)));
    return records::WriteFileAtomically(path, text, failure);
}

std::size_t AddSharedSouls(std::span<const ItemRow> souls) {
    for (const ItemRow& row : souls) {
        const std::int32_t type =
            row.type >= kSharedTypeOffset ? row.type : row.type + kSharedTypeOffset;
        auto* soul = new CItem(row.x, row.y, type, row.age);
        // A row with no positive value keeps the one the constructor gave.
        if (row.value > 0.0) {
            soul->value = row.value;
        }
        soul->shared = 1;
        AddObject(soul);
    }
    return souls.size();
}

std::vector<ItemRow> SharedSoulsOfTheWorld() {
    std::vector<ItemRow> rows;
    // Souls still queued are in the second list; reading objectList alone would lose those that
    // joined just before the cache is written.
    for (const std::vector<CObject*>* list : {&g_world.objectList, &g_world.newObjects}) {
        for (const CObject* object : *list) {
            if (OwnerOf(*object) == SoulOwner::Shared) {
                const SoulRow soul = static_cast<const CItem*>(object)->Row();
                rows.push_back(
                    {soul.x, soul.y, soul.type + kSharedTypeOffset, soul.age, soul.value});
            }
        }
    }
    return rows;
}

}  // namespace seaclient
