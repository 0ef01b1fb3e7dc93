/*
 * Folds the state of the running world into one 64-bit FNV-1a number and prints it as hex, so that
 * two runs can be compared by a short text. HashWorld walks the four object lists in order and
 * hands each object to FeedObject; whatever is fed ends in Feed, which mixes it in byte by byte.
 * The result depends on the order and width of the values, so changing either gives another hash
 * for the same world.
 */
#include "replay/WorldHash.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "base/InputState.h"
#include "records/PLStats.h"
#include "world/Camera.h"
#include "world/Rock.h"
#include "world/World.h"
#include "world/WorldState.h"

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;

void Feed(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;  // FNV-1a
    }
}

// Takes the value's bytes as they lie in memory, so T must have no padding, and 0.0 and -0.0 hash
// differently though they compare equal.
template <typename T>
void FeedValue(std::uint64_t& hash, T value) {
    Feed(hash, &value, sizeof value);
}

std::string Hex(std::uint64_t hash) {
    // Sixteen digits and the closing zero; 255 becomes 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void FeedObject(std::uint64_t& hash, CObject* object) {
    // typeid looks through the pointer to the object's real class, so two classes with equal
    // numbers still hash apart.
    const char* name = typeid(*object).name();
    Feed(hash, name, std::strlen(name));
    for (double value : {object->x, object->y, object->vx, object->vy, object->hitW, object->hitH,
                         object->GetSpeed(), object->GetMaxSpeed()}) {
        FeedValue(hash, value);
    }
    for (std::int32_t value : {object->category, object->side, object->Age(),
                               std::int32_t{object->dying}, object->GetHP(), object->GetMaxHP()}) {
        FeedValue(hash, value);
    }
    if (auto* stats = dynamic_cast<CPLStats*>(object)) {
        for (double value : {stats->maxDistance, stats->record, stats->distance, stats->speed}) {
            FeedValue(hash, value);
        }
    }
}

}  // namespace

std::string HashWorld() {
    std::uint64_t hash = kFnvOffset;
    for (const auto* list : {&g_world.objectList, &g_world.newObjects, &g_world.popDamageList,
                             &g_world.newPopDamages}) {
        // Eight bytes whatever the width of size_t, so that every build hashes alike.
        FeedValue(hash, static_cast<std::uint64_t>(list->size()));
        // With the count fed first, an object that moves from one list to the next changes the
        // hash even when the sequence of objects stays the same.
        for (CObject* object : *list) {
            FeedObject(hash, object);
        }
    }
    FeedValue(hash, g_world.rockCountdown);
    FeedValue(hash, g_world.view.cameraX);
    FeedValue(hash, g_input.lastDevice);
    return Hex(hash);
}

// Empty text gives the start value itself, cbf29ce484222325.
std::string HashText(const std::string& text) {
    std::uint64_t hash = kFnvOffset;
    Feed(hash, text.data(), text.size());
    return Hex(hash);
}
