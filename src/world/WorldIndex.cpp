/*
 * Keeps moving objects in arrival order and fixed ones sorted by x, so that a pass finds the fixed
 * objects near a place by binary search. AddArrivals gives each object a rising worldOrder, and
 * pairs, drawn objects and update visits are put in order of that number, which is the order of
 * the world list. Sync comes first in a frame's pass and rebuilds everything if the list has
 * changed behind the index. UpdatePass weaves together the objects visited every time and the
 * souls the boat has just passed; Resume moves a retiring soul to the first group.
 */
#include "world/WorldIndex.h"
#include "world/WorldState.h"

#include <algorithm>
#include <cmath>

namespace {

// Takes auto because Entry is private to WorldIndex and cannot be named out here.
bool ByX(const auto& a, const auto& b) {
    return a.x < b.x;
}

bool ByArrival(const auto& a, const auto& b) {
    return a.arrival < b.arrival;
}

// A retired object must be visited so that its wait before deletion is counted, and one whose x is
// NaN could not be found by position, so neither may be skipped.
bool IsSkippedByUpdates(const CObject& object) {
    return object.IsFixed() && object.UpdatesOnlyWhenPassed() && object.dying == 0 &&
           !std::isnan(object.x);
}

// Takes `object` out of the list, which is in world order.
void EraseFromList(std::vector<CObject*>& live, CObject* object) {
    auto it = std::lower_bound(
        live.begin(), live.end(), object->worldOrder,
        [](const CObject* o, std::uint64_t order) { return o->worldOrder < order; });
    // Falls back to a plain search when worldOrder does not lead to the object. The object must be
    // in the list, since the iterator is erased without a further check.
    if (it == live.end() || *it != object) {
        it = std::find(live.begin(), live.end(), object);
    }
    live.erase(it);
}

}  // namespace

// Compares only the counts, so a change that leaves the count the same has to go through
// AddArrivals and Remove to be noticed. A rebuild gives every object a new worldOrder, in list
// order.
void WorldIndex::Sync(const std::vector<CObject*>& live) {
    if (live.size() == moving_.size() + fixed_.size() + unindexed_) {
        return;
    }
    Clear();
    AddArrivals(live);
}

void WorldIndex::AddArrivals(const std::vector<CObject*>& arrivals) {
    std::vector<Entry> fixedArrivals;
    fixedArrivals.reserve(arrivals.size());
    for (CObject* object : arrivals) {
        object->worldOrder = nextArrival_;
        const Entry entry{object->x, nextArrival_++, object, object->IsDrawnOnlyNearItself(),
                          IsSkippedByUpdates(*object)};
        if (!entry.skippedByUpdates) {
            object->StopDerivingAge();
            everyPass_.push_back(entry);
        } else if (!object->AgeIsDerived()) {
            object->StartDerivingAge(g_world.passClock.passesStarted);
        }
        if (!object->IsFixed()) {
            moving_.push_back(entry);
        } else if (std::isnan(object->x)) {
            ++unindexed_;
        } else {
            if (!entry.drawnNearOnly) {
                fixedDrawnAnywhere_.push_back(entry);
            }
            fixedArrivals.push_back(entry);
            // Grows until Clear and is not reduced by Remove. A value that is too large only
            // widens the search in FindAroundFixed, while one too small would miss pairs.
            widestFixed_ = std::max(widestFixed_, std::fabs(object->hitW));
            if (object->RespondsToCollision()) {
                fixedResponders_.push_back(entry);
            }
        }
    }
    InsertFixed(fixedArrivals);
}

void WorldIndex::InsertFixed(std::vector<Entry>& arrivals) {
    if (arrivals.empty()) {
        return;
    }
    passedKnown_ = false;
    // The arrivals come in arrival order, so sorting by x and then arrival keeps equal x in
    // that order without the extra buffer of a stable sort.
    std::sort(arrivals.begin(), arrivals.end(), [](const Entry& a, const Entry& b) {
        return a.x < b.x || (!(b.x < a.x) && a.arrival < b.arrival);
    });
    if (fixed_.empty()) {
        fixed_.swap(arrivals);  // a whole sea loaded at once: no copy of millions of entries
        return;
    }
    const auto middle = static_cast<std::ptrdiff_t>(fixed_.size());
    fixed_.insert(fixed_.end(), arrivals.begin(), arrivals.end());
    // The merge is stable and the newcomers have higher arrival numbers, so equal x stays in
    // arrival order here too.
    std::inplace_merge(fixed_.begin(), fixed_.begin() + middle, fixed_.end(), ByX<Entry, Entry>);
}

// Reads the object's x and IsFixed to find its entries, so it must run while the object still
// exists and, if fixed, still has the x it was indexed under.
void WorldIndex::Remove(CObject* object) {
    const auto isObject = [object](const Entry& e) { return e.object == object; };
    std::erase_if(everyPass_, isObject);
    if (!object->IsFixed()) {
        std::erase_if(moving_, isObject);
        return;
    }
    if (std::isnan(object->x)) {
        --unindexed_;
        return;
    }
    passedKnown_ = false;  // it may be among the passed souls
    std::erase_if(fixedResponders_, isObject);
    std::erase_if(fixedDrawnAnywhere_, isObject);
    const Entry probe{object->x, 0, nullptr};
    auto it = std::lower_bound(fixed_.begin(), fixed_.end(), probe, ByX<Entry, Entry>);
    // Several objects may share one x, so the run of equal values is walked until the pointer
    // matches.
    for (; it != fixed_.end() && it->x == object->x; ++it) {
        if (it->object == object) {
            fixed_.erase(it);
            return;
        }
    }
}

// nextArrival_ runs on, so numbers given after a rebuild are higher than all earlier ones. passed_
// keeps its old entries, but with passedKnown_ false they are refilled before being read.
void WorldIndex::Clear() {
    moving_.clear();
    fixed_.clear();
    fixedResponders_.clear();
    fixedDrawnAnywhere_.clear();
    unindexed_ = 0;
    widestFixed_ = 0.0;
    ranked_.clear();
    pairs_.clear();
    everyPass_.clear();
    passedKnown_ = false;
}

void WorldIndex::Resume(CObject* object) {
    const Entry entry{object->x, object->worldOrder, object, object->IsDrawnOnlyNearItself()};
    everyPass_.insert(
        std::upper_bound(everyPass_.begin(), everyPass_.end(), entry, ByArrival<Entry, Entry>),
        entry);
    // With object 5 being visited, a retiring soul 9 still gets its turn in this pass, while soul
    // 3 waits for the next, as it would in a plain walk of the list. The insertion starts at
    // nextVisit_ because the entries before it are done.
    if (inPass_ && entry.arrival > g_world.passClock.visiting) {
        const auto from = visits_.begin() + static_cast<std::ptrdiff_t>(nextVisit_);
        visits_.insert(std::upper_bound(from, visits_.end(), entry, ByArrival<Entry, Entry>),
                       entry);
    }
}

// Merges two sequences by arrival number: with 2 and 7 in visits_ and souls 4 and 9 passed, the
// turns go 2, 4, 7, 9. It works on a copy of everyPass_, because Resume and Remove change that
// list while the pass runs.
void WorldIndex::UpdatePass(std::vector<CObject*>& live, const PassSteps& steps) {
    ++g_world.passClock.passesStarted;
    visits_ = everyPass_;
    nextVisit_ = 0;
    inPass_ = true;
    std::uint64_t from = 0;  // arrivals before this have had their turn
    for (;;) {
        const std::uint64_t nextEveryPass =
            nextVisit_ < visits_.size() ? visits_[nextVisit_].arrival : WorldPassClock::kNoPass;
        CObject* object = nullptr;
        // Asked again at every turn, since an earlier step may have moved the boat or retired a
        // soul.
        if (const Entry* soul = NextPassedSoul(from, nextEveryPass, steps.passedRange)) {
            object = soul->object;
        } else if (nextVisit_ < visits_.size()) {
            object = visits_[nextVisit_++].object;
        } else {
            break;
        }
        // Set before the step, because Resume compares against it if the step makes a soul retire.
        g_world.passClock.visiting = object->worldOrder;
        from = object->worldOrder + 1;
        if (steps.step(object)) {
            // The list and the index read the object's worldOrder and x to find it, so discard has
            // to come last.
            EraseFromList(live, object);
            Remove(object);
            steps.discard(object);
        }
    }
    g_world.passClock.visiting = WorldPassClock::kNoPass;
    inPass_ = false;
}

// The first live soul with an arrival in from..before-1 that the boat passed in its last move,
// the boat being where it is now (its own update and the bonuses may move it during a pass).
const WorldIndex::Entry* WorldIndex::NextPassedSoul(std::uint64_t from, std::uint64_t before,
                                                    bool (*passedRange)(double&, double&)) {
    double passedFrom = 0.0;
    double passedTo = 0.0;
    if (!passedRange(passedFrom, passedTo)) {
        return nullptr;
    }
    // The souls found are kept between turns and looked up again only when the range differs or
    // the fixed list has changed, which InsertFixed, Remove and Clear signal through passedKnown_.
    if (!passedKnown_ || passedFrom != passedFrom_ || passedTo != passedTo_) {
        passed_.clear();
        const Entry probe{passedFrom, 0, nullptr};
        for (auto it = std::lower_bound(fixed_.begin(), fixed_.end(), probe, ByX<Entry, Entry>);
             it != fixed_.end() && it->x <= passedTo; ++it) {
            if (it->skippedByUpdates) {
                passed_.push_back(*it);
            }
        }
        // The lookup gave them by x, but turns are taken by arrival, and the search below needs
        // that order.
        std::sort(passed_.begin(), passed_.end(), ByArrival<Entry, Entry>);
        passedFrom_ = passedFrom;
        passedTo_ = passedTo;
        passedKnown_ = true;
    }
    const Entry probe{0.0, from, nullptr};
    for (auto it = std::lower_bound(passed_.begin(), passed_.end(), probe, ByArrival<Entry, Entry>);
         it != passed_.end() && it->arrival < before; ++it) {
        // A retired soul is visited through everyPass_ instead, so leaving it out here keeps it
        // from getting two turns.
        if (it->object->dying == 0) {
            return &*it;
        }
    }
    return nullptr;
}

// The returned list is reused, so it holds only until the next FindPairs or Clear.
const std::vector<WorldIndex::Pair>& WorldIndex::FindPairs() {
    ranked_.clear();
    for (Entry& entry : moving_) {
        entry.x = entry.object->x;
    }
    FindAmongMoving();
    for (const Entry& entry : moving_) {
        if (entry.object->dying == 0 && entry.object->RespondsToCollision()) {
            FindAroundFixed(entry);
        }
    }
    for (const Entry& entry : fixedResponders_) {
        if (entry.object->dying == 0) {
            FindAroundFixed(entry);
            FindAmongMovingFor(entry);
        }
    }
    // Sorting by first and then second gives the order of a double loop over the world list, such
    // as 2-5, 2-9, 4-5, and puts duplicates next to each other.
    std::sort(ranked_.begin(), ranked_.end(), [](const RankedPair& a, const RankedPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    pairs_.clear();
    for (std::size_t i = 0; i < ranked_.size(); ++i) {
        // A pair of two responders, one of them fixed, is found from both sides.
        if (i > 0 && ranked_[i].first == ranked_[i - 1].first &&
            ranked_[i].second == ranked_[i - 1].second) {
            continue;
        }
        pairs_.push_back(ranked_[i].pair);
    }
    return pairs_;
}

// Tests each pair of live moving objects where at least one responds. moving_ is in arrival order,
// so a is already the earlier of the two and AddPair is not needed.
void WorldIndex::FindAmongMoving() {
    for (std::size_t i = 0; i < moving_.size(); ++i) {
        const Entry& a = moving_[i];
        if (a.object->dying != 0) {
            continue;
        }
        const bool aResponds = a.object->RespondsToCollision();
        for (std::size_t j = i + 1; j < moving_.size(); ++j) {
            const Entry& b = moving_[j];
            if (b.object->dying != 0 || (!aResponds && !b.object->RespondsToCollision())) {
                continue;
            }
            if (Overlap(*a.object, *b.object)) {
                ranked_.push_back({a.arrival, b.arrival, {a.object, b.object}});
            }
        }
    }
}

// A fixed object that responds meets the moving objects too, responding or not.
void WorldIndex::FindAmongMovingFor(const Entry& fixed) {
    for (const Entry& entry : moving_) {
        if (entry.object->dying == 0 && Overlap(*fixed.object, *entry.object)) {
            AddPair(fixed, entry);
        }
    }
}

void WorldIndex::FindAroundFixed(const Entry& responder) {
    const CObject& r = *responder.object;
    // Half of both widths is the furthest apart two centres can be and still touch. A responder 32
    // wide with a widest fixed object of 20 gives 26, so at x 1000 only 974 to 1026 is searched,
    // and Overlap then decides.
    const double reach = (std::fabs(r.hitW) + widestFixed_) * 0.5;
    if (std::isnan(r.x) || std::isnan(reach)) {
        return;
    }
    const Entry from{r.x - reach, 0, nullptr};
    for (auto it = std::lower_bound(fixed_.begin(), fixed_.end(), from, ByX<Entry, Entry>);
         it != fixed_.end() && it->x <= r.x + reach; ++it) {
        // A fixed responder is itself in fixed_ and would otherwise meet itself.
        if (it->object != responder.object && it->object->dying == 0 && Overlap(r, *it->object)) {
            AddPair(responder, *it);
        }
    }
}

// Putting the earlier arrival first makes a pair found from both sides come out identical, which
// FindPairs relies on to drop the second one.
void WorldIndex::AddPair(const Entry& a, const Entry& b) {
    if (a.arrival < b.arrival) {
        ranked_.push_back({a.arrival, b.arrival, {a.object, b.object}});
    } else {
        ranked_.push_back({b.arrival, a.arrival, {b.object, a.object}});
    }
}

// Walks from `left` to the end of the fixed list, so the cost grows with the number of objects
// beyond it. Moving objects and those with a NaN x are not counted.
std::size_t WorldIndex::CountFixedFrom(double left, bool (*counts)(const CObject& object)) const {
    const Entry from{left, 0, nullptr};
    std::size_t found = 0;
    for (auto it = std::lower_bound(fixed_.begin(), fixed_.end(), from, ByX<Entry, Entry>);
         it != fixed_.end(); ++it) {
        if (it->object->dying == 0 && counts(*it->object)) {
            ++found;
        }
    }
    return found;
}

const std::vector<CObject*>& WorldIndex::FindDrawn(double left, double right) {
    drawnEntries_.clear();
    const auto addLive = [this](const Entry& entry) {
        if (entry.object->dying == 0) {
            drawnEntries_.push_back(entry);
        }
    };
    std::for_each(moving_.begin(), moving_.end(), addLive);
    std::for_each(fixedDrawnAnywhere_.begin(), fixedDrawnAnywhere_.end(), addLive);
    const Entry from{left, 0, nullptr};
    for (auto it = std::lower_bound(fixed_.begin(), fixed_.end(), from, ByX<Entry, Entry>);
         it != fixed_.end() && it->x <= right; ++it) {
        // The others were already added from fixedDrawnAnywhere_ and would be drawn twice.
        if (it->drawnNearOnly) {
            addLive(*it);
        }
    }
    // Three sources were joined, so the sort is needed to make later objects draw over earlier
    // ones.
    std::sort(drawnEntries_.begin(), drawnEntries_.end(),
              [](const Entry& a, const Entry& b) { return a.arrival < b.arrival; });
    drawn_.clear();
    for (const Entry& entry : drawnEntries_) {
        drawn_.push_back(entry.object);
    }
    return drawn_;
}
