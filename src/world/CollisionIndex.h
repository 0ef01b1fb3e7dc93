// Finds the overlapping pairs of the world list without testing every pair. Objects that never
// move (souls) sit in a list sorted by x and are only looked up around the few objects whose
// collisions do something (rocks); the other objects, a few dozen, are tested among themselves.
// Pairs come out in world-list order, the order the all-pairs loop visits them in.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "world/Object.h"

class CollisionIndex {
public:
    using Pair = std::pair<CObject*, CObject*>;

    // Rebuilds the index when `live` was changed other than through the calls below.
    void Sync(const std::vector<CObject*>& live);
    // Objects about to be appended to the live list, in order.
    void AddArrivals(const std::vector<CObject*>& arrivals);
    void Remove(CObject* object);
    void Clear();

    // Overlapping pairs of objects live now in which at least one side responds, earlier object
    // first, ordered as the world list orders them. Positions must not change while the pairs
    // are being handled (nothing in the collision pass moves objects).
    const std::vector<Pair>& FindPairs();

private:
    struct Entry {
        double x = 0.0;
        std::uint64_t arrival = 0;
        CObject* object = nullptr;
    };
    struct RankedPair {
        std::uint64_t first;
        std::uint64_t second;
        Pair pair;
    };

    void Add(CObject* object);
    void InsertFixed(std::vector<Entry>& arrivals);
    void FindAmongMoving();
    void FindAroundFixed(const Entry& responder);
    void FindAmongMovingFor(const Entry& fixed);
    void AddPair(const Entry& a, const Entry& b);

    std::vector<Entry> moving_;  // in arrival order
    std::vector<Entry> fixed_;   // sorted by x
    std::vector<Entry> fixedResponders_;
    std::size_t unindexed_ = 0;  // fixed objects without a usable x: they touch nothing
    double widestFixed_ = 0.0;
    std::uint64_t nextArrival_ = 0;
    std::vector<RankedPair> ranked_;
    std::vector<Pair> pairs_;
};
