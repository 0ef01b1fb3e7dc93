// The soul a lost boat leaves where it ended; it hands every later boat that passes a bonus.
#pragma once
#include <cstdint>

#include "kit/Draw.h"
#include "world/Object.h"

// What is kept of a soul outside the sea (the items file, the harbour's outbox): where it lies,
// its type code (0 speed, 1 health), its age in passes and its bonus value.
struct SoulRow {
    double x = 0.0;
    double y = 0.0;
    std::int32_t type = 0;
    std::int32_t age = 0;
    double value = 0.0;
};

// Whose a soul is: this player's own, or another player's fetched from the harbour, which plays
// on this sea but is never saved or sent as ours. Anything else on the sea is no soul.
enum class SoulOwner : std::uint8_t { NotASoul, Ours, Shared };
SoulOwner OwnerOf(const CObject& object);

class CItem : public CObject {
public:
    // Position, type code and age given, then the set-up: category, tint, `old` flag for type
    // codes of 1000 and more, and the starting value from x.
    CItem(double x, double y, std::int32_t type, std::int32_t age = 0);

    void Update() override;
    void Draw() override;
    double GetMaxSpeed() override { return value; }    // the item's bonus value
    std::int32_t GetMaxHP() override { return type; }  // the item's type code
    // A soul never moves and a touch does nothing to it.
    bool RespondsToCollision() const override { return false; }
    bool IsFixed() const override { return true; }
    bool IsDrawnOnlyNearItself() const override { return true; }
    bool UpdatesOnlyWhenPassed() const override { return true; }
    // The saves and the outbox read a soul through this, not through the virtuals above.
    SoulRow Row() const { return {x, y, type, Age(), value}; }

    // The small fields first, so that they fill the end of CObject's last word.
    std::int8_t old = 0;
    std::uint8_t tintR = 0, tintG = 0, tintB = 0;
    // Fetched from the harbour: another player's soul. It plays as an old one but is never
    // written to the items file; it still fits the word the fields above leave.
    std::uint8_t shared = 0;
    std::int32_t type = 0;  // 0 speed bonus, 1 health bonus
    double value = 1.0;
};

// What a soul is worth the moment a boat leaves it at `x`.
double SoulValueAtBirth(double x);

// How near in y a passing boat came: 1 within 32 px, falling to 0 at 128 px.
double ItemCloseness(double boatY, double itemY);
