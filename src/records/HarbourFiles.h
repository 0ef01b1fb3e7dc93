// The shared seas' files in the save folder: the folder's anonymous id, the outbox of lost souls
// the harbour has not confirmed yet, and the cache of other players' souls. The outbox and the
// cache hold items lines; all three are replaced atomically.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "records/SaveText.h"

namespace records {

// Other players' souls held at most, in the cache and in the sea.
constexpr std::size_t kMaxSharedSouls = 100000;
// Written into the cache with this added to the type, as old souls are.
constexpr std::int32_t kSharedTypeOffset = 1000;

// 32 random lower-case hexadecimal digits from the system's random source.
std::string MakeHarbourId();
// The id kept at `path`; a missing or broken one is made anew and written. An id that cannot be
// written still serves this run.
std::string LoadOrMakeHarbourId(const std::string& path);

// The souls waiting at `path` (x, y, type, value at birth); lines a real boat cannot have left
// are dropped.
std::vector<ItemRow> ReadOutbox(const std::string& path);
bool WriteOutbox(const std::string& path, std::span<const ItemRow> souls,
                 std::string* failure = nullptr);

// The cached shared souls, as written (type plus kSharedTypeOffset), at most kMaxSharedSouls;
// lines off the sea are dropped.
std::vector<ItemRow> ReadHarbourCache(const std::string& path);
// At most the first kMaxSharedSouls of `souls`.
bool WriteHarbourCache(const std::string& path, std::span<const ItemRow> souls,
                       std::string* failure = nullptr);

// Puts shared souls into the world's queue as old souls marked shared, never saved in the items
// file. Rows may carry the type with or without the offset. Returns how many joined.
std::size_t AddSharedSouls(std::span<const ItemRow> souls);
// The shared souls in the world and its queue, with their ages and strengthened values, ready
// for the cache.
std::vector<ItemRow> SharedSoulsOfTheWorld();

}  // namespace records
