#include "records/SaveFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <span>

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

records::ItemRow RowOf(CObject* object) {
    return {object->x, object->y, object->GetMaxHP(), object->Age(), object->GetMaxSpeed()};
}

// Taken on the game thread, so the worker never touches a world object.
std::vector<records::ItemRow> SnapshotSouls() {
    std::vector<records::ItemRow> rows;
    rows.reserve(g_objectList.size());  // nearly all of a large sea is souls
    for (CObject* object : g_objectList) {
        if (IsSoul(object)) {
            rows.push_back(RowOf(object));
        }
    }
    return rows;
}

// Souls per part of the items text (about 1 MB): a sea of millions is written without ever
// holding its whole text.
constexpr std::size_t kSoulsPerPart = 16384;

// The items text of a snapshot, a part at a time; it gives up once `dropped` is set.
records::SaveWorker::MakeText PartsOf(std::vector<records::ItemRow> rows) {
    return [rows = std::move(rows), next = std::size_t{0}, text = std::string()](
               std::string_view& part, const std::atomic<bool>& dropped) mutable {
        if (dropped) {
            return false;
        }
        const std::size_t end = std::min(rows.size(), next + kSoulsPerPart);
        text.clear();
        records::AppendItemsText(text, std::span(rows).subspan(next, end - next));
        next = end;
        part = text;
        return true;
    };
}

// The exit write, straight from the world list: no snapshot of the whole sea is needed, as
// nothing changes the world meanwhile.
bool WriteSoulsOfTheWorld() {
    std::size_t next = 0;
    std::vector<records::ItemRow> rows;
    std::string text;
    return records::WriteFileAtomicallyInParts(itemsFile.path, [&](std::string_view& part) {
        rows.clear();
        while (next < g_objectList.size() && rows.size() < kSoulsPerPart) {
            CObject* object = g_objectList[next++];
            if (IsSoul(object)) {
                rows.push_back(RowOf(object));
            }
        }
        text.clear();
        records::AppendItemsText(text, rows);
        part = text;
        return true;
    });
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

// What a sea of `fileBytes` will hold in memory once loaded: a soul's line is some 60 bytes,
// and the soul, its place in the lists and in the index some 150.
constexpr std::uintmax_t kSoulLineBytes = 60;
constexpr std::uintmax_t kSoulBytes = 160;

// Asks for the room the souls will take before any is read, so that a sea too large for the
// memory allowed is turned down while the game's other threads still have room to work.
bool RoomForSouls(const char* path) {
    std::error_code error;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (error || fileBytes < (std::uintmax_t{1} << 20)) {
        return true;  // missing, unreadable (said later), or small
    }
    const std::uintmax_t need = fileBytes / kSoulLineBytes * kSoulBytes;
    if (need > std::numeric_limits<std::size_t>::max() / 2) {
        return false;
    }
    // Only the address space is taken: the pages are never touched, and go back at once.
    const std::unique_ptr<char[]> room(new (std::nothrow) char[static_cast<std::size_t>(need)]);
    return room != nullptr;
}

bool LoadItems(const std::function<bool()>& keepGoing) {
    std::size_t read = 0;
    const std::size_t queuedBefore = g_newObjects.size();
    try {
        if (!RoomForSouls(itemsFile.path)) {
            throw std::bad_alloc();
        }
        Load(
            itemsFile,
            [&read](const std::string& line) {
                if (static_cast<long>(read) == records::InjectedSaveFaults().soulsThatFit) {
                    throw std::bad_alloc();
                }
                records::ItemRow row;
                if (!records::ReadPlainItemLine(line, row)) {
                    const auto fields = records::SplitFields(line, ',', kItemsFields);
                    row = {ParseDouble(fields[0]), ParseDouble(fields[1]), ParseInt(fields[2]),
                           ParseInt(fields[3]), ParseDouble(fields[4])};
                }
                auto* item = new CItem(row.x, row.y, row.type, row.age);
                item->value = row.value;
                AddObject(item);
                ++read;
            },
            keepGoing);
    } catch (const std::bad_alloc&) {
        // Never written in this run, as an unreadable file is not: the souls beyond those read
        // would be lost.
        itemsFile.heldBack = true;
        // The souls read go at once: the game's other threads may be waiting for that memory.
        for (std::size_t n = queuedBefore; n < g_newObjects.size(); ++n) {
            delete g_newObjects[n];
        }
        g_newObjects.resize(queuedBefore);
        g_newObjects.shrink_to_fit();
        std::fprintf(stderr,
                     "rowcraft: %s holds more souls than this game may keep in memory (%zu read); "
                     "the game ends and leaves the file as it is\n",
                     itemsFile.path, read);
        std::fflush(stderr);
        return false;
    }
    return true;
}

// The exit write. A background write still waiting or being formatted is dropped, as this one
// holds everything it would; one already writing is waited for, so it cannot land last.
void SaveItems() {
    ItemsWriter().Drop(itemsFile.path);
    ItemsWriter().Finish();
    if (MayWrite(itemsFile)) {
        try {
            WriteSoulsOfTheWorld();
        } catch (const std::bad_alloc&) {
            records::TellNotSaved(itemsFile.path, "out of memory");
        }
    }
}

// Souls only ever join through g_newObjects, so watching this frame's arrivals is enough; the
// whole list is walked only in the frame after a soul was queued.
void UpdateSaves() {
    if (soulJoining && !itemsFile.heldBack) {
        try {
            ItemsWriter().Submit(itemsFile.path, PartsOf(SnapshotSouls()));
        } catch (const std::bad_alloc&) {
            records::TellNotSaved(itemsFile.path, "out of memory");
        }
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
