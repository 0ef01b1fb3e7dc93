// The two save files: ./save/stats.dat (the record) and ./save/items.dat (one soul per line).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/Files.h"

class CPLStats;

// A save file that exists but cannot be read (no permission, an I/O error, a folder or a pipe
// in its place) is never written in this run: the reason goes to stderr, and play goes on with
// what could be read. A missing file is a fresh start.
void LoadStats(CPLStats& stats);
void SaveStats(const CPLStats& stats);
// `keepGoing`, when given, is asked now and then while a long file is read; once it says no,
// the souls read so far stay but the items file is not written in this run. False when the
// souls did not fit in memory: the file is then not written in this run, and the game should end.
bool LoadItems(const std::function<bool()>& keepGoing = {});
void SaveItems();

std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters);
// Stream-extraction number reading in the classic locale; an empty or non-numeric field reads 0.
double ParseDouble(const std::string& text);
int ParseInt(const std::string& text);

// Once per frame: rewrites the items file soon after a new soul has joined the world, so a
// crash loses no soul.
void UpdateSaves();
// At shutdown, after SaveItems: waits for any write still under way.
void FinishSaves();

// The save folder belongs to one running game at a time.
enum class SaveFolderClaim {
    Claimed,   // ours for as long as `lock` is held; temporaries a killed write left are gone
    InUse,     // another running copy holds it: touch nothing
    Unlocked,  // no lock could be made (the folder is missing or read-only); saves may fail
};
// Takes ./save/lock; call before the saves are read and keep `lock` for the whole run.
SaveFolderClaim ClaimSaveFolder(kit::FileLock& lock);
