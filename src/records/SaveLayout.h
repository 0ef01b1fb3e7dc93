// What the save folder holds, named here alone: the record, the souls, the lock older copies
// of the game take, the settings and the shared seas' files. The folder itself is SaveFolder(),
// "./save" unless set at start-up.
#pragma once
#include <array>
#include <string>

#include "base/Folders.h"

namespace records {

inline constexpr const char* kStatsFileName = "stats.dat";  // the record
inline constexpr const char* kItemsFileName = "items.dat";  // one soul per line
inline constexpr const char* kLockFileName = "lock";
inline constexpr const char* kSettingsFileName = "settings.ini";  // key=value lines
// Shared seas, made only while the harbour is on: the anonymous id of this folder, the lost
// souls not yet confirmed by the harbour, and a cache of other players' souls (items lines).
inline constexpr const char* kHarbourIdFileName = "harbour-id";
inline constexpr const char* kOutboxFileName = "outbox.dat";
inline constexpr const char* kHarbourCacheFileName = "harbour.dat";

// The two save files, record first: what a recording starts from.
inline constexpr std::array<const char*, 2> kSaveFileNames = {kStatsFileName, kItemsFileName};

inline std::string StatsPath() {
    return SavePath(kStatsFileName);
}
inline std::string ItemsPath() {
    return SavePath(kItemsFileName);
}
inline std::string LockPath() {
    return SavePath(kLockFileName);
}
inline std::string SettingsPath() {
    return SavePath(kSettingsFileName);
}
inline std::string HarbourIdPath() {
    return SavePath(kHarbourIdFileName);
}
inline std::string OutboxPath() {
    return SavePath(kOutboxFileName);
}
inline std::string HarbourCachePath() {
    return SavePath(kHarbourCacheFileName);
}

}  // namespace records
