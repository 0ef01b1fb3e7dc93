// The banner shown when a boat ends: stops the music, plays the jingle, tells how the boat
// ended and starts the next boat on the restart control or after 320 frames. When the lost boat
// raised the record, the banner says so with a line and a short fanfare.
#pragma once
#include <cstdint>
#include <string>

#include "world/Object.h"

struct SoundInstance;

class CGameOver : public CObject {
public:
    CGameOver(std::int32_t destroyed, double x, double y);

    void Update() override;
    void Draw() override;  // in screen space; the banner does not follow the camera
    bool RespondsToCollision() const override { return false; }
    bool IsFixed() const override { return true; }

    // The banner's text: sunk by hits, or foundered.
    std::string Text() const;
    // The line under the banner for a newcomer: what happened, in English, and how to go on
    // with the device in use.
    std::string HintText() const;
    // "New record: 675.3 m" once the statistics have raised the record past the one this
    // banner met; empty otherwise.
    std::string RecordText() const;

    SoundInstance* jingle = nullptr;  // non-owning; dropped as soon as the sound pass retires it
    std::int32_t destroyed = 0;
    // Heard and seen only: the record as it stood when the boat was lost, and whether the
    // fanfare has played. Neither takes part in the rules.
    double recordBefore = 0.0;
    bool recordCheered = false;
};

// Frames the banner waits before starting the next boat by itself.
constexpr std::int32_t kGameOverWait = 320;
