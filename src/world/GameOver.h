// The banner shown when a boat ends: stops the music, plays the jingle, tells how the boat
// ended and starts the next boat on the restart control or after 320 frames.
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

    SoundInstance* jingle = nullptr;  // non-owning; dropped as soon as the sound pass retires it
    std::int32_t destroyed = 0;
};

// Frames the banner waits before starting the next boat by itself.
constexpr std::int32_t kGameOverWait = 320;
