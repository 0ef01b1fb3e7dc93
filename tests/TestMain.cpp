// Every test runs against the headless kit: software back buffer, no window, no audio device,
// message boxes captured, and a clock the test drives.
#include <gtest/gtest.h>

#include "kit/Clock.h"
#include "kit/Kit.h"
#include "kit/MessageBox.h"
#include "kit/TestHooks.h"

namespace {

class HeadlessKit : public ::testing::Environment {
public:
    void SetUp() override {
        kit::CaptureBoxes(true);
        kit::UseTestClock(true);
        kit::Config config;
        config.headless = true;
        ASSERT_TRUE(kit::Init(config));
    }
    void TearDown() override { kit::Shutdown(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new HeadlessKit);
    return RUN_ALL_TESTS();
}
