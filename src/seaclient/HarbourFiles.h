// The shared seas' files in the save folder: the folder's anonymous id, the outbox of lost souls
// the harbour has not confirmed yet, and the cache of other players' souls. The outbox and the
// cache hold items lines; all three are replaced atomically. They keep the rules of the items
// file (records/SaveFiles.h): one that is there but cannot be read whole, is larger than its cap,
// is no plain file or is read-only is never written by that run, and a link stays a link.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "records/SaveText.h"

namespace seaclient {

// A soul as the save files and the outbox write it.
using records::ItemRow;

// Other players' souls held at most, in the cache and in the sea.
constexpr std::size_t kMaxSharedSouls = 100000;
// Written into the cache with this added to the type, as old souls are.
constexpr std::int32_t kSharedTypeOffset = 1000;
// Souls waiting for the harbour, at most: some hours of sending at the harbour's pace. A soul
// beyond it stays in the items file but is not shared.
constexpr std::size_t kMaxOutboxSouls = 10000;
// The files' caps, from what they hold: an items line as the game writes it is under 100 bytes,
// and a hand-edited one keeps this much room; the id is 32 digits and a line end.
constexpr std::size_t kMaxSoulLineBytes = 256;
constexpr std::size_t kMaxOutboxBytes = kMaxOutboxSouls * kMaxSoulLineBytes;
constexpr std::size_t kMaxHarbourCacheBytes = kMaxSharedSouls * kMaxSoulLineBytes;
constexpr std::size_t kMaxHarbourIdBytes = 64;

// 32 random lower-case hexadecimal digits from the system's random source.
std::string MakeHarbourId();
// The id kept at `path`; a missing or damaged one is made anew and written. One that this run
// may not write (see above) is not replaced: a new id serves this run alone.
std::string LoadOrMakeHarbourId(const std::string& path);

// The souls waiting at `path` (x, y, type, value at birth), at most kMaxOutboxSouls; lines a real
// boat cannot have left are dropped. `mayWrite`, when given, says whether this run may write it.
std::vector<ItemRow> ReadOutbox(const std::string& path, bool* mayWrite = nullptr);
bool WriteOutbox(const std::string& path, std::span<const ItemRow> souls,
                 std::string* failure = nullptr);

// The cached shared souls, as written (type plus kSharedTypeOffset), at most kMaxSharedSouls and
// as densely as a harbour keeps them; lines off the sea are dropped. `mayWrite` as above.
std::vector<ItemRow> ReadHarbourCache(const std::string& path, bool* mayWrite = nullptr);
// At most the first kMaxSharedSouls of `souls`.
bool WriteHarbourCache(const std::string& path, std::span<const ItemRow> souls,
                       std::string* failure = nullptr);

// Puts shared souls into the world's queue as old souls marked shared, never saved in the items
// file. Rows may carry the type with or without the offset. Returns how many joined.
std::size_t AddSharedSouls(std::span<const ItemRow> souls);
// The shared souls in the world and its queue, with their ages and strengthened values, ready
// for the cache.
std::vector<ItemRow> SharedSoulsOfTheWorld();

}  // namespace seaclient
