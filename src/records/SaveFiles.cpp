#include "records/SaveFiles.h"

#include <algorithm>
#include <cstdio>

#include "kit/Log.h"
#include "records/AtomicFile.h"
#include "records/PLStats.h"
#include "records/SaveText.h"
#include "records/SaveWorker.h"
#include "world/Item.h"
#include "world/World.h"

namespace {

const char* const kSaveFolder = "./save";
const char* const kLockPath = "./save/lock";
const char* const kRecordKey = "highscore";
constexpr std::size_t kStatsFields = 2;
constexpr std::size_t kItemsFields = 5;

// A save file, and whether this run may write it. A file that is there but could not be read
// whole is held back: writing it would put what little was read in place of what is on disk.
struct SaveFile {
    const char* path;
    const char* holds;
    bool heldBack = false;
};
SaveFile statsFile{"./save/stats.dat", "the record"};
SaveFile itemsFile{"./save/items.dat", "the souls"};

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

// On stderr whether or not the log is on: the player must learn why the saves stop.
void TellHeldBack(const SaveFile& file, const std::string& reason) {
    std::fprintf(stderr,
                 "rowcraft: %s cannot be read (%s); this run will not write it, so %s of this "
                 "run will not be saved\n",
                 file.path, reason.c_str(), file.holds);
    std::fflush(stderr);
}

// Reads `file` line by line into `take` and decides whether this run may write it.
void Load(SaveFile& file, const std::function<void(const std::string&)>& take,
          const std::function<bool()>& keepGoing = {}) {
    const records::ReadReport report = records::ForEachTextLine(file.path, take, keepGoing);
    file.heldBack = report.outcome == records::ReadOutcome::Unreadable ||
                    report.outcome == records::ReadOutcome::Stopped;
    if (report.outcome == records::ReadOutcome::Unreadable) {
        TellHeldBack(file, report.reason);
    } else if (report.outcome == records::ReadOutcome::Stopped) {
        kit::LogLine(std::string("save: reading ") + file.path +
                     " stopped by a quit; the file is left as it is");
    }
}

bool MayWrite(const SaveFile& file) {
    if (file.heldBack) {
        kit::LogLine(std::string("save: ") + file.path + " left as it is: it was not read whole");
    }
    return !file.heldBack;
}

}  // namespace

void LoadStats(CPLStats& stats) {
    Load(statsFile, [&stats](const std::string& line) {
        const auto fields = records::SplitFields(line, '=', kStatsFields);
        if (fields[0] == kRecordKey) {
            stats.record = ParseDouble(fields[1]);
        }
    });
}

// A failed write leaves the previous record on disk; the game goes on either way.
void SaveStats(const CPLStats& stats) {
    if (MayWrite(statsFile)) {
        records::WriteFileAtomically(statsFile.path, records::FormatStatsText(stats.record));
    }
}

void LoadItems(const std::function<bool()>& keepGoing) {
    Load(
        itemsFile,
        [](const std::string& line) {
            const auto fields = records::SplitFields(line, ',', kItemsFields);
            auto* item = new CItem(ParseDouble(fields[0]), ParseDouble(fields[1]),
                                   ParseInt(fields[2]), ParseInt(fields[3]));
            item->value = ParseDouble(fields[4]);
            AddObject(item);
        },
        keepGoing);
}

// The exit write: waits for any background write first, so an older snapshot cannot land last.
void SaveItems() {
    ItemsWriter().Finish();
    if (MayWrite(itemsFile)) {
        records::WriteFileAtomically(itemsFile.path, records::FormatItemsText(SnapshotSouls()));
    }
}

// Souls only ever join through g_newObjects, so watching this frame's arrivals is enough; the
// whole list is walked only in the frame after a soul was queued.
void UpdateSaves() {
    if (soulJoining && !itemsFile.heldBack) {
        ItemsWriter().Submit(itemsFile.path,
                             [rows = SnapshotSouls()] { return records::FormatItemsText(rows); });
    }
    soulJoining = std::any_of(g_newObjects.begin(), g_newObjects.end(), IsSoul);
}

void FinishSaves() {
    ItemsWriter().Finish();
}

SaveFolderClaim ClaimSaveFolder(kit::FileLock& lock) {
    std::string reason;
    switch (lock.TryTake(kLockPath, &reason)) {
        case kit::FileLock::Outcome::HeldElsewhere:
            return SaveFolderClaim::InUse;
        case kit::FileLock::Outcome::Failed:
            // Then the folder cannot be written either (it is missing, or not ours to change):
            // every save fails by itself, and says why in the log.
            kit::LogLine(std::string("save: no lock on ") + kLockPath + ": " + reason);
            return SaveFolderClaim::Unlocked;
        case kit::FileLock::Outcome::Taken:
            break;
    }
    // No other copy writes here now, so any temporary file is one a killed write left.
    records::RemoveLeftTemporaries(kSaveFolder);
    return SaveFolderClaim::Claimed;
}
