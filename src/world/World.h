// The lists that own every world object, and the three passes the frame runs over them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/Object.h"

class CItem;
struct SoulRow;

CObject* AddObject(CObject* object);
// A new boat sets off: it becomes g_world.player and joins the world at the end of the list.
void LaunchBoat();
CObject* AddPopDamage(CObject* object);
// Merges the arrivals, then steps every object in list order: a live one updates and ages, a
// retired one waits two passes and is deleted on the third. Souls far from the boat's last move
// are not visited (their updates would do nothing): their ages are derived.
void UpdateObjects();
// The same by visiting every object: the reference the indexed pass is checked against.
void UpdateObjectsAllObjects();
// A soul the update pass skipped is retiring: it is visited again from its place in the list.
void ResumeUpdating(CObject* object);
// Calls OnCollide on both sides of every overlapping pair of live objects, in world-list order
// (earlier object first), skipping a pair once either side has been retired. Finds the pairs
// through an index instead of testing all of them.
void CollideObjects();
// The same by testing every pair: the reference the indexed pass is checked against.
void CollideObjectsAllPairs();
// Draws every live object in list order, then the pop-up numbers over them.
void DrawObjects();
// The same by visiting every object: the reference the indexed pass is checked against.
void DrawObjectsAllObjects();
// Other players' souls (shared seas) lying at x >= `x`, as the last drawn pass found the world;
// only read, for the corner line that tells the player about them.
std::size_t CountSharedSoulsFrom(double x);

// The one place an object is deleted: drops what the world keeps pointing at it (g_world.player,
// the pop-up registry) and tells the deletion watcher first.
void DeleteObject(CObject* object);
// The layer above is told of each deletion before it happens (the statistics let go of theirs).
using DeletionWatcher = void (*)(CObject* object);
void WatchDeletions(DeletionWatcher watcher);

// The layers above that hear of each soul a boat leaves, in the order they are told: the items
// file first, so that a soul is on its way to the disk before it is offered to anyone else, then
// the harbour's outbox. The order is this list's, whatever the order they were set in.
enum class SoulListener : std::uint8_t { Saves, Outbox };
using SoulHandler = void (*)(const SoulRow& soul);
// Sets one listener, or with nullptr takes it away; wiring, so a reset of the world keeps it.
void ListenForSouls(SoulListener listener, SoulHandler handler);
// The one way a boat leaves its soul: queued as AddObject does, and its row handed to the
// listeners at once, within the same pass. A shared soul is only queued: another player's soul
// is never saved or sent as ours.
CItem* LeaveSoul(CItem* soul);

// The x range from..to (both included) holding every soul position the boat passed in its last
// move; false when there is no boat or it passed nothing.
bool BoatPassRange(double& from, double& to);

// Deletes every object and empties the lists (tests and replays start from a clean world).
void ClearWorld();
// An empty sea as at program start: the objects deleted and the whole world state fresh.
void ResetWorld();
