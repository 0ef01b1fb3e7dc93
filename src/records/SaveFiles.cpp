#include "records/SaveFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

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
// So is one the player has made read-only: that is theirs to keep as it is.
struct SaveFile {
    const char* path;
    const char* holds;
    const char* notSaved;
    bool heldBack = false;             // the game thread's alone
    std::atomic<bool> failing{false};  // the last write failed; set by the writer's thread too
};
SaveFile statsFile{"./save/stats.dat", "the record", "the record of this run is not being saved"};
SaveFile itemsFile{"./save/items.dat", "the souls", "the souls of this run are not being saved"};

// The folder could not be locked: another copy might be writing it unseen.
bool folderHeldBack = false;

// On stderr whether or not the log is on: the player must learn that the saves stop. A failure
// that repeats is said once.
std::mutex toldMutex;
std::set<std::string> told;

void Tell(const std::string& text) {
    std::fprintf(stderr, "rowcraft: %s\n", text.c_str());
    std::fflush(stderr);
}

void TellOnce(const std::string& kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(toldMutex);
    if (told.insert(kind).second) {
        Tell(text);
    }
}

// Either thread, after each write of `file`.
void NoteWrite(SaveFile& file, bool written, const std::string& failure) {
    file.failing = !written;
    if (!written) {
        TellOnce(
            std::string(file.path) + "\n" + failure,
            std::string(file.path) + " could not be saved (" + failure + "); " + file.notSaved);
    }
}

records::SaveWorker& ItemsWriter() {
    static records::SaveWorker worker(
        [](const std::string&, bool written, const std::string& failure) {
            NoteWrite(itemsFile, written, failure);
        });
    return worker;
}

// Set when a soul was queued for the world list during the last frame: it has joined the list
// by the next UpdateSaves.
bool soulJoining = false;

bool IsSoul(const CObject* object) {
    return object->category == kCategoryItem;
}

void AddSouls(const std::vector<CObject*>& list, std::vector<records::ItemRow>* rows) {
    for (CObject* object : list) {
        if (IsSoul(object)) {
            rows->push_back(
                {object->x, object->y, object->GetMaxHP(), object->Age(), object->GetMaxSpeed()});
        }
    }
}

// Taken on the game thread, so the worker never touches a world object. Souls still waiting to
// join come last, where the next pass would put them.
std::vector<records::ItemRow> SnapshotSouls(bool withArrivals) {
    std::vector<records::ItemRow> rows;
    AddSouls(g_objectList, &rows);
    if (withArrivals) {
        AddSouls(g_newObjects, &rows);
    }
    return rows;
}

void TellHeldBack(const SaveFile& file, const std::string& reason) {
    Tell(std::string(file.path) + " cannot be read (" + reason +
         "); this run will not write it, so " + file.holds + " of this run will not be saved");
}

// Why the player's save file may not be written, if so. A missing one is made afresh, and what
// is no file has been held back by the reading already.
std::optional<std::string> WhyNotWritable(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        return "it is read-only";
    }
    if (access(path, W_OK) != 0) {
        return std::strerror(errno);
    }
    return std::nullopt;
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
    } else if (const std::optional<std::string> why = WhyNotWritable(file.path)) {
        file.heldBack = true;
        Tell(std::string(file.path) + " may not be written (" + *why +
             "); this run will not write it, so " + file.holds + " of this run will not be saved");
    }
}

bool MayWrite(const SaveFile& file) {
    if (folderHeldBack) {
        kit::LogLine(std::string("save: ") + file.path + " left as it is: the folder is not ours");
    } else if (file.heldBack) {
        kit::LogLine(std::string("save: ") + file.path +
                     " left as it is: it was not read whole, or may not be written");
    }
    return !folderHeldBack && !file.heldBack;
}

// On the game thread.
void Write(SaveFile& file, std::string_view text) {
    std::string failure;
    const bool written = records::WriteFileAtomically(file.path, text, &failure);
    NoteWrite(file, written, failure);
}

}  // namespace

const char* SaveFolderPath() {
    return kSaveFolder;
}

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
        Write(statsFile, records::FormatStatsText(stats.record));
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
        Write(itemsFile, records::FormatItemsText(SnapshotSouls(/*withArrivals=*/true)));
    }
}

void SaveAtExit() {
    SaveItems();
    double record = 0.0;
    if (g_stats != nullptr && g_stats->UnsavedRecord(&record) && MayWrite(statsFile)) {
        Write(statsFile, records::FormatStatsText(record));
    }
}

// Souls only ever join through g_newObjects, so watching this frame's arrivals is enough; the
// whole list is walked only in the frame after a soul was queued.
void UpdateSaves() {
    if (soulJoining && !itemsFile.heldBack && !folderHeldBack) {
        ItemsWriter().Submit(itemsFile.path, [rows = SnapshotSouls(/*withArrivals=*/false)] {
            return records::FormatItemsText(rows);
        });
    }
    soulJoining = std::any_of(g_newObjects.begin(), g_newObjects.end(), IsSoul);
}

void FinishSaves() {
    ItemsWriter().Finish();
}

std::string UnsavedText() {
    const bool souls = folderHeldBack || itemsFile.heldBack || itemsFile.failing;
    const bool record = folderHeldBack || statsFile.heldBack || statsFile.failing;
    if (souls && record) {
        return "The souls and the record are not being saved";
    }
    if (souls) {
        return "The souls are not being saved";
    }
    return record ? "The record is not being saved" : "";
}

void ResetSaves() {
    ItemsWriter().Finish();
    folderHeldBack = false;
    for (SaveFile* file : {&statsFile, &itemsFile}) {
        file->heldBack = false;
        file->failing = false;
    }
    soulJoining = false;
    std::lock_guard<std::mutex> lock(toldMutex);
    told.clear();
}

SaveFolderClaim ClaimSaveFolder(SaveFolderLock& lock) {
    lock.Release();
    std::string reason;
    const kit::FileLock::Outcome folder = lock.folder.TryTakeFolder(kSaveFolder, &reason);
    if (folder == kit::FileLock::Outcome::HeldElsewhere) {
        return SaveFolderClaim::InUse;
    }
    // An older copy locks only this file. When it cannot be had (a link, a file not ours), the
    // folder's own lock still keeps every newer copy out.
    std::string fileReason;
    switch (lock.lockFile.TryTake(kLockPath, &fileReason)) {
        case kit::FileLock::Outcome::HeldElsewhere:
            lock.Release();
            return SaveFolderClaim::InUse;
        case kit::FileLock::Outcome::Failed:
            kit::LogLine(std::string("save: no lock on ") + kLockPath + ": " + fileReason);
            break;
        case kit::FileLock::Outcome::Taken:
            break;
    }
    folderHeldBack = folder != kit::FileLock::Outcome::Taken;
    if (folderHeldBack) {
        lock.Release();
        Tell(std::string(kSaveFolder) + " cannot be locked (" + reason +
             "); this run will not write its save files, so the souls and the record of this "
             "run will not be saved");
        return SaveFolderClaim::Unlocked;
    }
    // No other copy writes here now, so any temporary file is one a killed write left; also
    // beside a save file's link target elsewhere.
    records::RemoveLeftTemporaries(kSaveFolder);
    for (const SaveFile* file : {&statsFile, &itemsFile}) {
        records::RemoveLeftTemporariesBehindLinks(file->path);
    }
    return SaveFolderClaim::Claimed;
}
