// Indexes the world list so that a frame does not have to visit every object: objects that never
// move (souls) sit in a list sorted by x. The collision pass looks them up only around the few
// objects whose collisions do something (rocks), the drawing pass only near the screen, and the
// update pass only where the boat passed; the other objects, a few dozen, are handled as before.
// Everything comes out in world-list order.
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
    // A skipped soul retires: the update pass visits it from now on, this pass included if the
    // pass has not come to it yet.
    void Resume(CObject* object);

    // What an update pass does to the objects, lent by the world so that the index knows
    // nothing of the boat or of what a deletion has to tidy up.
    struct PassSteps {
        // One object's turn; true when the object is to be deleted now.
        bool (*step)(CObject* object);
        // The x range (both ends included) the boat passed in its last move, as things stand;
        // false when it passed nothing.
        bool (*passedRange)(double& from, double& to);
        // Deletes an object already taken out of the list and the index.
        void (*discard)(CObject* object);
    };
    // Steps `live` in list order as the plain loop would, but visits a soul only when the boat
    // passed it in its last move (as things stand at its turn). An object whose step says so is
    // taken out of `live` and the index, and discarded.
    void UpdatePass(std::vector<CObject*>& live, const PassSteps& steps);

    // Overlapping pairs of objects live now in which at least one side responds, earlier object
    // first, ordered as the world list orders them. Positions must not change while the pairs
    // are being handled (nothing in the collision pass moves objects).
    const std::vector<Pair>& FindPairs();

    // The live objects to draw, in world-list order: every object except fixed ones that draw
    // only near their own position and lie outside left..right in x.
    const std::vector<CObject*>& FindDrawn(double left, double right);
    // How many live fixed objects at x >= `left` `counts` accepts; reads the index as the last
    // Sync or change left it.
    std::size_t CountFixedFrom(double left, bool (*counts)(const CObject& object)) const;

private:
    // One per soul among millions, so the flags share the word of the arrival number.
    struct Entry {
        Entry() = default;
        Entry(double atX, std::uint64_t order, CObject* of, bool nearOnly = false,
              bool skipped = false)
            : x(atX),
              object(of),
              arrival(order),
              drawnNearOnly(nearOnly),
              skippedByUpdates(skipped) {}

        double x = 0.0;
        CObject* object = nullptr;
        std::uint64_t arrival : 62 = 0;
        std::uint64_t drawnNearOnly : 1 = 0;
        std::uint64_t skippedByUpdates : 1 = 0;  // a soul: updated only when the boat passes it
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
    const Entry* NextPassedSoul(std::uint64_t from, std::uint64_t before,
                                bool (*passedRange)(double&, double&));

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

    std::vector<Entry> everyPass_;  // in arrival order: what every update pass visits
    std::vector<Entry> visits_;     // the running pass's copy of everyPass_, from nextVisit_ on
    std::size_t nextVisit_ = 0;
    bool inPass_ = false;
    std::vector<Entry> passed_;  // souls in the boat's last move, in arrival order
    double passedFrom_ = 0.0;
    double passedTo_ = 0.0;
    bool passedKnown_ = false;  // passed_ holds the souls for passedFrom_..passedTo_
};
