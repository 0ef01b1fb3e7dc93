// The base of everything on the sea. Objects are owned by the world lists; code that ends one
// retires it (Retire), and UpdateObjects deletes it three frames later.
#pragma once
#include <cstdint>

class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // What every object on the sea answers to: its step and its picture each frame, its end,
    // a touch by another object, a hit and a bonus taken, and the speed and hit points the HUD
    // and the saves read (a soul answers with its value and type code: see CItem).
    virtual ~CObject();
    virtual void Update();
    virtual void Draw();
    virtual void OnDeath() {}
    virtual void OnCollide(CObject* /*other*/) {}
    virtual std::int32_t TakeDamage(double damage, double impact);
    virtual void ReceiveBonus(std::int32_t /*type*/, double /*amount*/) {}
    virtual double GetSpeed() { return 0.0; }
    virtual double GetMaxSpeed() { return 1.0; }
    virtual std::int32_t GetHP() { return 0; }
    virtual std::int32_t GetMaxHP() { return 1; }

    // The one way an object ends: dying 0 -> 1 with a single OnDeath call.
    void Retire();

    // Hints for the collision pass. An object whose OnCollide does something answers true (the
    // safe default); a pair in which neither side responds is never visited, since its calls
    // would change nothing. A fixed object never moves once it has joined the world.
    virtual bool RespondsToCollision() const { return true; }
    virtual bool IsFixed() const { return false; }
    // True when Draw shows nothing unless MayShowOnScreen(x, y) (world/Camera.h): the drawing
    // pass then skips such a fixed object far from the screen without visiting it.
    virtual bool IsDrawnOnlyNearItself() const { return false; }
    // True when Update does nothing unless the boat passed the object's x in its last move
    // (BoatPassRange in world/World.h): the update pass then visits such a fixed object only when
    // the boat passes it, and its age is derived from the passes since it joined.
    virtual bool UpdatesOnlyWhenPassed() const { return false; }

    // Frames lived: counted in `age` for most objects, derived for those the update pass does
    // not visit every frame. Read ages through this.
    std::int32_t Age() const;
    // Counts one update pass into a counted age (it stops at the top rather than wrapping).
    void CountPass();
    bool AgeIsDerived() const { return agingFrom >= 0; }
    // Age() from now on is the age given plus the update passes that start after this call.
    void StartDerivingAge(std::int64_t passesStarted) { agingFrom = passesStarted; }
    // Back to a counted age, holding the age reached.
    void StopDerivingAge();

    // Laid out widest first: a sea holds millions of souls, and the padding between mixed
    // fields would cost each of them.
    double x = 0.0;
    double y = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double hitW = 32.0;
    double hitH = 32.0;
    std::uint64_t worldOrder = 0;  // rises with the place in the world list (set as it joins)

private:
    std::int64_t agingFrom = -1;  // update passes started when the age began to be derived

public:
    std::int32_t category = 0;  // 0 plain, 1 character, 3 item (the items file saves these)
    std::int32_t side = 0;      // 1 for the player's boat
    std::int32_t age = 0;       // counted; while derived, the age at StartDerivingAge
    std::int8_t dying = 0;
};

// The update passes of the world list, for derived ages. During a pass, `visiting` is the world
// order of the object being visited: objects after it have not had this pass yet.
struct WorldPassClock {
    static constexpr std::uint64_t kNoPass = UINT64_MAX;
    std::int64_t passesStarted = 0;
    std::uint64_t visiting = kNoPass;
};

// Two objects touch when their hit circles (diameter hitW) overlap; touching is not enough.
inline bool Overlap(const CObject& a, const CObject& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double reach = (a.hitW + b.hitW) * 0.5;
    return reach * reach > dx * dx + dy * dy;
}

constexpr std::int32_t kCategoryPlain = 0;
constexpr std::int32_t kCategoryChar = 1;
constexpr std::int32_t kCategoryItem = 3;
