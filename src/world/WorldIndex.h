// Indexes the world list so that a frame does not have to visit every object: objects that never
// move (souls) sit in a list sorted by x. The collision pass looks them up only around the few
// objects whose collisions do something (rocks), and the drawing pass only near the screen; the
// other objects, a few dozen, are handled as before. Everything comes out in world-list order.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "world/Object.h"

class WorldIndex {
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

    // The live objects to draw, in world-list order: every object except fixed ones that draw
    // only near their own position and lie outside left..right in x.
    const std::vector<CObject*>& FindDrawn(double left, double right);

private:
    struct Entry {
        double x = 0.0;
        std::uint64_t arrival = 0;
        CObject* object = nullptr;
        bool drawnNearOnly = false;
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
    std::vector<Entry> fixedDrawnAnywhere_;  // fixed, but drawn wherever they are (the HUD)
    std::size_t unindexed_ = 0;              // fixed objects without a usable x: they touch nothing
    double widestFixed_ = 0.0;
    std::uint64_t nextArrival_ = 0;
    std::vector<RankedPair> ranked_;
    std::vector<Pair> pairs_;
    std::vector<Entry> drawnEntries_;
    std::vector<CObject*> drawn_;
};
