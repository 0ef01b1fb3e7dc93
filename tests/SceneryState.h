// The scenery's globals (backgrounds, the camera and the sea's geometry, frame counter), emptied of
// backgrounds for a test and put back as they were afterwards, with a clean back buffer.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "assets/Images.h"
#include "base/Frame.h"
#include "kit/Kit.h"
#include "world/WorldState.h"

namespace test {

class ScopedSceneryState {
public:
    ScopedSceneryState()
        : backgrounds_(std::exchange(g_backgrounds, {})),
          view_(g_world.view),
          frame_(g_frameCount) {}
    ~ScopedSceneryState() {
        g_backgrounds = backgrounds_;
        g_world.view = view_;
        g_frameCount = frame_;
        kit::ClearBackBuffer();
    }
    ScopedSceneryState(const ScopedSceneryState&) = delete;
    ScopedSceneryState& operator=(const ScopedSceneryState&) = delete;

private:
    std::map<std::string, int> backgrounds_;
    SeaView view_;
    std::int32_t frame_;
};

}  // namespace test
