#include "records/SaveFiles.h"

#include <algorithm>

#include "records/AtomicFile.h"
#include "records/PLStats.h"
#include "records/SaveText.h"
#include "records/SaveWorker.h"
#include "world/Item.h"
#include "world/World.h"

namespace {

const char* const kStatsPath = "./save/stats.dat";
const char* const kItemsPath = "./save/items.dat";
const char* const kRecordKey = "highscore";
constexpr std::size_t kStatsFields = 2;
constexpr std::size_t kItemsFields = 5;

records::SaveWorker& ItemsWriter() {
    static records::SaveWorker worker;
    return worker;
}

// Set when a soul was queued for the world list during the last frame: it has joined the list
// by the next UpdateSaves.
bool soulJoining = false;

bool IsSoul(const CObject* object) {
    return object->category == kCategoryItem;
}

// Taken on the game thread, so the worker never touches a world object.
std::vector<records::ItemRow> SnapshotSouls() {
    std::vector<records::ItemRow> rows;
    for (CObject* object : g_objectList) {
        if (IsSoul(object)) {
            rows.push_back(
                {object->x, object->y, object->GetMaxHP(), object->Age(), object->GetMaxSpeed()});
        }
    }
    return rows;
}

}  // namespace

void LoadStats(CPLStats& stats) {
    for (const std::string& line : records::ReadTextLines(kStatsPath)) {
        const auto fields = records::SplitFields(line, '=', kStatsFields);
        if (fields[0] == kRecordKey) {
            stats.record = ParseDouble(fields[1]);
        }
    }
}

// A failed write leaves the previous record on disk; the game goes on either way.
void SaveStats(const CPLStats& stats) {
    records::WriteFileAtomically(kStatsPath, records::FormatStatsText(stats.record));
}

void LoadItems() {
    for (const std::string& line : records::ReadTextLines(kItemsPath)) {
        const auto fields = records::SplitFields(line, ',', kItemsFields);
        auto* item = new CItem(ParseDouble(fields[0]), ParseDouble(fields[1]), ParseInt(fields[2]),
                               ParseInt(fields[3]));
        item->value = ParseDouble(fields[4]);
        AddObject(item);
    }
}

// The exit write: waits for any background write first, so an older snapshot cannot land last.
void SaveItems() {
    ItemsWriter().Finish();
    records::WriteFileAtomically(kItemsPath, records::FormatItemsText(SnapshotSouls()));
}

// Souls only ever join through g_newObjects, so watching this frame's arrivals is enough; the
// whole list is walked only in the frame after a soul was queued.
void UpdateSaves() {
    if (soulJoining) {
        ItemsWriter().Submit(kItemsPath,
                             [rows = SnapshotSouls()] { return records::FormatItemsText(rows); });
    }
    soulJoining = std::any_of(g_newObjects.begin(), g_newObjects.end(), IsSoul);
}

void FinishSaves() {
    ItemsWriter().Finish();
}
