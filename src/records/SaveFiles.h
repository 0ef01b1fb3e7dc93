// The two save files: ./save/stats.dat (the record) and ./save/items.dat (one soul per line).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Files.h"
#include "records/SaveText.h"

// A save file that exists but cannot be read (no permission, an I/O error, a folder or a pipe
// in its place), or that the player has made read-only or may not write, is never written in this
// run: the reason goes to stderr, the HUD says so in a corner, and play goes on with what could
// be read. A missing file is a fresh start.
// The record of the statistics file's last highscore line; none when it has no such line.
std::optional<double> LoadRecord();
void SaveRecord(double record);
// `keepGoing`, when given, is asked now and then while a long file is read; once it says no,
// the souls read so far stay but the items file is not written in this run. False when the
// souls did not fit in memory: the file is then not written in this run, and the game should end.
bool LoadItems(const std::function<bool()>& keepGoing = {});
// The souls, also those still waiting to join the world list.
void SaveItems();
// The exit write: the souls, and `unsavedRecord`, the record of a boat that has ended in the very
// last pass (the pass that would have saved it never comes), when there is one.
void SaveAtExit(std::optional<double> unsavedRecord);

// Once per frame, after the world stepped: rewrites the items file in the frame after a boat left
// a soul (ListenForSouls tells the saves), once the soul has joined the world list, so a crash
// loses no soul.
void UpdateSaves();
// At shutdown, after SaveItems: waits for any write still under way.
void FinishSaves();

// What the HUD's corner line says while some save file is not being written (held back, or its
// last write failed, said once per kind of failure on stderr); empty while all is well.
std::string UnsavedText();
// As at program start: nothing held back, no failure remembered, and the saves listening for the
// souls boats leave. Loads and claims follow.
void ResetSaves();

namespace records {
// Reads a save file's lines into `take` by the rules every save file keeps, and says whether this
// run may write it: not when it is there but could not be read whole (unreadable, no plain file,
// larger than `caps` allow), when a quit stopped the reading, or when the player made it
// read-only. Each refusal is said on stderr, with what of this run (`holds`) goes unsaved.
bool ReadSaveFile(const std::string& path, const char* holds,
                  const std::function<void(const std::string&)>& take,
                  const std::function<bool()>& keepGoing = {}, const TextCaps& caps = {});
}  // namespace records

// The save folder belongs to one running game at a time. The lock is the folder's own, so no
// file inside it can switch it off; `save/lock` is locked too, for older copies of the game.
struct SaveFolderLock {
    kit::FileLock folder;
    kit::FileLock lockFile;
    bool Held() const { return folder.Held(); }
    void Release() {
        lockFile.Release();
        folder.Release();
    }
};

enum class SaveFolderClaim {
    Claimed,   // ours while `lock` is held; temporaries a killed write left are gone
    InUse,     // another running copy holds it: touch nothing
    Unlocked,  // the folder could not be locked: this run writes no save file, and says so
};
// False when the folder could not be locked: this run writes no save file there.
bool SaveFolderIsOurs();
// Takes the save folder; call before the saves are read and keep `lock` for the whole run.
SaveFolderClaim ClaimSaveFolder(SaveFolderLock& lock);
