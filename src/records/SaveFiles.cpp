#include "records/SaveFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "base/TextLines.h"
#include "kit/Log.h"
#include "records/AtomicFile.h"
#include "records/SaveLayout.h"
#include "records/SaveText.h"
#include "records/SaveWorker.h"
#include "world/Item.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

const char* const kRecordKey = "highscore";
constexpr std::size_t kStatsFields = 2;
constexpr std::size_t kItemsFields = 5;

// A save file, and whether this run may write it. A file that is there but could not be read
// whole is held back: writing it would put what little was read in place of what is on disk.
// So is one the player has made read-only: that is theirs to keep as it is.
struct SaveFile {
    std::string (*where)();
    const char* holds;
    const char* notSaved;
    bool heldBack = false;             // the game thread's alone
    std::atomic<bool> failing{false};  // the last write failed; set by the writer's thread too
    std::string path() const { return where(); }

    // Only while no write is under way (ResetSaves waits for the writer first).
    SaveFile& operator=(const SaveFile& other) {
        where = other.where;
        holds = other.holds;
        notSaved = other.notSaved;
        heldBack = other.heldBack;
        failing = other.failing.load();
        return *this;
    }
};

// What the saves remember during a run; ResetSaves puts a fresh one in place.
struct SaveState {
    SaveFile stats{records::StatsPath, "the record", "the record of this run is not being saved"};
    SaveFile items{records::ItemsPath, "the souls", "the souls of this run are not being saved"};
    // The folder could not be locked: another copy might be writing it unseen.
    bool folderHeldBack = false;
    // A boat left a soul since the last UpdateSaves: it waits in the world's queue.
    bool soulLeft = false;
    // Set when a soul was queued for the world list during the last frame: it has joined the
    // list by the next UpdateSaves.
    bool soulJoining = false;
    // The failures said on stderr already, each once; under toldMutex, as the writer's thread
    // says its own.
    std::set<std::string> told;
};
SaveState g_saves;

// Guards `told`; a lock, not state, so no reset touches it.
std::mutex toldMutex;

// On stderr whether or not the log is on: the player must learn that the saves stop. A failure
// that repeats is said once.
void Tell(const std::string& text) {
    std::fprintf(stderr, "rowcraft: %s\n", text.c_str());
    std::fflush(stderr);
}

void TellOnce(const std::string& kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(toldMutex);
    if (g_saves.told.insert(kind).second) {
        Tell(text);
    }
}

// Either thread, after each write of `file`.
void NoteWrite(SaveFile& file, bool written, const std::string& failure) {
    file.failing = !written;
    if (!written) {
        TellOnce(
            std::string(file.path()) + "\n" + failure,
            std::string(file.path()) + " could not be saved (" + failure + "); " + file.notSaved);
    }
}

// The writer's thread lives for the program: wiring, not state of a run (ResetSaves waits for
// it to be idle).
records::SaveWorker& ItemsWriter() {
    static records::SaveWorker worker(
        [](const std::string&, bool written, const std::string& failure) {
            NoteWrite(g_saves.items, written, failure);
        });
    return worker;
}

// This player's souls: shared ones, fetched from the harbour, are never written here.
bool IsSoul(const CObject* object) {
    return OwnerOf(*object) == SoulOwner::Ours;
}

records::ItemRow RowOf(const CObject* object) {
    const SoulRow soul = static_cast<const CItem*>(object)->Row();
    return {soul.x, soul.y, soul.type, soul.age, soul.value};
}

// The world tells the saves first of each soul a boat leaves (see ListenForSouls).
void NoteSoulLeft(const SoulRow& /*soul*/) {
    g_saves.soulLeft = true;
}

// Taken on the game thread, so the worker never touches a world object.
std::vector<records::ItemRow> SnapshotSouls() {
    std::vector<records::ItemRow> rows;
    rows.reserve(g_world.objectList.size());  // nearly all of a large sea is souls
    for (CObject* object : g_world.objectList) {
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

// The exit write, straight from the world lists: no snapshot of the whole sea is needed, as
// nothing changes the world meanwhile (the game thread only waits for the writing). Souls still
// waiting to join come last, where the next pass would put them. A part is made while the one
// before is written: with millions of souls, making the text and handing it to the system take
// about as long as each other.
void WriteSoulsOfTheWorld() {
    const std::vector<CObject*>* lists[] = {&g_world.objectList, &g_world.newObjects};
    std::size_t list = 0;
    std::size_t next = 0;
    std::vector<records::ItemRow> rows;
    std::string failure;
    const bool written = records::WriteFileAtomicallyMadeAhead(
        g_saves.items.path(),
        [&](std::string& text) {
            rows.clear();
            while (list < std::size(lists) && rows.size() < kSoulsPerPart) {
                if (next == lists[list]->size()) {
                    ++list;
                    next = 0;
                } else if (CObject* object = (*lists[list])[next++]; IsSoul(object)) {
                    rows.push_back(RowOf(object));
                }
            }
            records::AppendItemsText(text, rows);
            return true;
        },
        &failure);
    NoteWrite(g_saves.items, written, failure);
}

// Why the player's save file may not be written, if so. A missing one is made afresh, and what
// is no file has been held back by the reading already.
std::optional<std::string> WhyNotWritable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        return "it is read-only";
    }
    if (access(path.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    return std::nullopt;
}

// Reads `file` line by line into `take` and decides whether this run may write it.
void Load(SaveFile& file, const std::function<void(const std::string&)>& take,
          const std::function<bool()>& keepGoing = {}) {
    file.heldBack = !records::ReadSaveFile(file.path(), file.holds, take, keepGoing);
}

bool MayWrite(const SaveFile& file) {
    if (g_saves.folderHeldBack) {
        kit::LogLine(std::string("save: ") + file.path() +
                     " left as it is: the folder is not ours");
    } else if (file.heldBack) {
        kit::LogLine(std::string("save: ") + file.path() +
                     " left as it is: it was not read whole, or may not be written");
    }
    return !g_saves.folderHeldBack && !file.heldBack;
}

// On the game thread.
void Write(SaveFile& file, std::string_view text) {
    std::string failure;
    const bool written = records::WriteFileAtomically(file.path(), text, &failure);
    NoteWrite(file, written, failure);
}

}  // namespace

bool records::ReadSaveFile(const std::string& path, const char* holds,
                           const std::function<void(const std::string&)>& take,
                           const std::function<bool()>& keepGoing, const TextCaps& caps) {
    const ReadReport report = ForEachTextLine(path, take, keepGoing, caps);
    if (report.outcome == ReadOutcome::Unreadable) {
        Tell(path + " cannot be read (" + report.reason + "); this run will not write it, so " +
             holds + " of this run will not be saved");
        return false;
    }
    if (report.outcome == ReadOutcome::Stopped) {
        kit::LogLine("save: reading " + path + " stopped by a quit; the file is left as it is");
        return false;
    }
    if (const std::optional<std::string> why = WhyNotWritable(path)) {
        Tell(path + " may not be written (" + *why + "); this run will not write it, so " + holds +
             " of this run will not be saved");
        return false;
    }
    return true;
}

std::optional<double> LoadRecord() {
    std::optional<double> record;
    Load(g_saves.stats, [&record](const std::string& line) {
        auto fields = SplitFields(line, '=', EmptyFields::TrailingDropped, kStatsFields);
        fields.resize(kStatsFields);
        if (fields[0] == kRecordKey) {
            record = records::ReadLenientDouble(fields[1]);
        }
    });
    return record;
}

// A failed write leaves the previous record on disk; the game goes on either way.
void SaveRecord(double record) {
    if (MayWrite(g_saves.stats)) {
        Write(g_saves.stats, records::FormatStatsText(record));
    }
}

// What a sea of `fileBytes` will hold in memory while it is played: a soul's line is some 60
// bytes; the soul, its place in the lists and in the index some 150, and a lost boat's save
// snapshot and the index's merge of a new soul about as much again. A sea that would only fit
// until the first boat is lost is turned down at the start, where nothing is lost yet.
constexpr std::uintmax_t kSoulLineBytes = 60;
constexpr std::uintmax_t kSoulBytes = 260;

// Asks for the room the souls will take before any is read, so that a sea too large for the
// memory allowed is turned down while the game's other threads still have room to work.
bool RoomForSouls(const std::string& path) {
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
    const std::size_t queuedBefore = g_world.newObjects.size();
    try {
        if (!RoomForSouls(g_saves.items.path())) {
            throw std::bad_alloc();
        }
        Load(
            g_saves.items,
            [&read](const std::string& line) {
                if (static_cast<long>(read) == records::InjectedSaveFaults().soulsThatFit) {
                    throw std::bad_alloc();
                }
                records::ItemRow row;
                if (!records::ReadPlainItemLine(line, row)) {
                    auto fields =
                        SplitFields(line, ',', EmptyFields::TrailingDropped, kItemsFields);
                    fields.resize(kItemsFields);
                    row = {records::ReadLenientDouble(fields[0]),
                           records::ReadLenientDouble(fields[1]),
                           records::ReadLenientInt(fields[2]), records::ReadLenientInt(fields[3]),
                           records::ReadLenientDouble(fields[4])};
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
        g_saves.items.heldBack = true;
        // The souls read go at once: the game's other threads may be waiting for that memory.
        for (std::size_t n = queuedBefore; n < g_world.newObjects.size(); ++n) {
            delete g_world.newObjects[n];
        }
        g_world.newObjects.resize(queuedBefore);
        g_world.newObjects.shrink_to_fit();
        std::fprintf(stderr,
                     "rowcraft: %s holds more souls than this game may keep in memory (%zu read); "
                     "the game ends and leaves the file as it is\n",
                     g_saves.items.path().c_str(), read);
        std::fflush(stderr);
        return false;
    }
    return true;
}

// The exit write. A background write still waiting or being formatted is dropped, as this one
// holds everything it would; one already writing is waited for, so it cannot land last.
void SaveItems() {
    ItemsWriter().Drop(g_saves.items.path());
    ItemsWriter().Finish();
    if (MayWrite(g_saves.items)) {
        try {
            WriteSoulsOfTheWorld();
        } catch (const std::bad_alloc&) {
            NoteWrite(g_saves.items, false, "out of memory");
        }
    }
}

void SaveAtExit(std::optional<double> unsavedRecord) {
    SaveItems();
    if (unsavedRecord) {
        SaveRecord(*unsavedRecord);
    }
}

// The world tells the saves of each soul a boat leaves, as it is queued; the whole list is walked
// only in the frame after, once the soul has joined it.
void UpdateSaves() {
    if (g_saves.soulJoining && !g_saves.items.heldBack && !g_saves.folderHeldBack) {
        try {
            ItemsWriter().Submit(g_saves.items.path(), PartsOf(SnapshotSouls()));
        } catch (const std::bad_alloc&) {
            NoteWrite(g_saves.items, false, "out of memory");
        }
    }
    g_saves.soulJoining = std::exchange(g_saves.soulLeft, false);
}

void FinishSaves() {
    ItemsWriter().Finish();
}

std::string UnsavedText() {
    const bool souls = g_saves.folderHeldBack || g_saves.items.heldBack || g_saves.items.failing;
    const bool record = g_saves.folderHeldBack || g_saves.stats.heldBack || g_saves.stats.failing;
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
    {
        std::lock_guard<std::mutex> lock(toldMutex);
        g_saves = SaveState{};
    }
    ListenForSouls(SoulListener::Saves, NoteSoulLeft);
}

bool SaveFolderIsOurs() {
    return !g_saves.folderHeldBack;
}

SaveFolderClaim ClaimSaveFolder(SaveFolderLock& lock) {
    lock.Release();
    const std::string saveFolder = SaveFolder();
    const std::string lockPath = records::LockPath();
    std::string reason;
    const kit::FileLock::Outcome folder = lock.folder.TryTakeFolder(saveFolder, &reason);
    if (folder == kit::FileLock::Outcome::HeldElsewhere) {
        return SaveFolderClaim::InUse;
    }
    // An older copy locks only this file. When it cannot be had (a link, a file not ours), the
    // folder's own lock still keeps every newer copy out.
    std::string fileReason;
    switch (lock.lockFile.TryTake(lockPath, &fileReason)) {
        case kit::FileLock::Outcome::HeldElsewhere:
            lock.Release();
            return SaveFolderClaim::InUse;
        case kit::FileLock::Outcome::Failed:
            kit::LogLine(std::string("save: no lock on ") + lockPath + ": " + fileReason);
            break;
        case kit::FileLock::Outcome::Taken:
            break;
    }
    g_saves.folderHeldBack = folder != kit::FileLock::Outcome::Taken;
    if (g_saves.folderHeldBack) {
        lock.Release();
        Tell(saveFolder + " cannot be locked (" + reason +
             "); this run will not write its save files, so the souls and the record of this "
             "run will not be saved");
        return SaveFolderClaim::Unlocked;
    }
    // No other copy writes here now, so any temporary file is one a killed write left; also
    // beside a save file's link target elsewhere.
    records::RemoveLeftTemporaries(saveFolder);
    for (const std::string& path :
         {g_saves.stats.path(), g_saves.items.path(), records::OutboxPath(),
          records::HarbourIdPath(), records::HarbourCachePath()}) {
        records::RemoveLeftTemporariesBehindLinks(path);
    }
    return SaveFolderClaim::Claimed;
}
