/*
 * Drives the per-frame input update with simulated keys, window focus and pad states, then reads
 * the hold counters in the global g_input. A counter rises by one for each update in which its key
 * or pad bit is held and returns to zero on release. The same updates decide lastDevice, which is
 * 0 for the keyboard and 1 for the pad. The simulated state stays set between updates, so a test
 * changes it only where the player would act.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/InputState.h"
#include "kit/Input.h"
#include "kit/Kit.h"
#include "kit/TestHooks.h"

namespace {

constexpr std::uint32_t Bit(int n) {
    return 1u << n;
}

// Folds the counters back into a bit mask, so one comparison checks both the bits that must be
// held and those that must not.
std::uint32_t HeldPadBits() {
    std::uint32_t held = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (g_input.padHold[bit] != 0) {
            held |= Bit(bit);
        }
    }
    return held;
}

class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }

    // The counters and the simulated devices are global, so they are put back both before and
    // after a test; otherwise a held key would be counted in the next one.
    static void Restore() {
        ResetInput();
        kit::ClearTestKeys();
        kit::SetTestKeyboardAvailable(true);
        kit::SetWindowActiveForTest(true);
        kit::SetTestPad(false, {});
    }

    // The defaults describe a pad at rest: stick centred and hat at -1, which means not pressed. A
    // hat of 0 would mean up.
    static kit::PadState Pad(std::uint32_t bits, int x = 0, int y = 0, int hat = -1) {
        kit::PadState pad;
        pad.bits = bits;
        pad.stickX = x;
        pad.stickY = y;
        pad.hat = hat;
        return pad;
    }
};

TEST_F(InputStateTest, AKeyCountsTheFramesItIsHeldAndDropsToZeroOnRelease) {
    kit::SetTestKey(kit::key::Z, true);
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_EQ(UpdateInput(), 0);
        EXPECT_EQ(g_input.keyHold[kit::key::Z], frame);
    }
    EXPECT_EQ(g_input.keyHold[kit::key::Up], 0);
    kit::SetTestKey(kit::key::Z, false);
    UpdateInput();
    EXPECT_EQ(g_input.keyHold[kit::key::Z], 0);
}

// Time spent inactive is not counted: after two inactive updates the held key starts at 1, as if
// it had just been pressed.
TEST_F(InputStateTest, KeysReadZeroWhileInactiveAndAHeldKeyIsPressedOnActivation) {
    kit::SetTestKey(kit::key::Escape, true);
    kit::SetWindowActiveForTest(false);
    UpdateInput();
    UpdateInput();
    EXPECT_EQ(g_input.keyHold[kit::key::Escape], 0);

    kit::SetWindowActiveForTest(true);
    UpdateInput();
    EXPECT_EQ(g_input.keyHold[kit::key::Escape], 1);
    UpdateInput();
    EXPECT_EQ(g_input.keyHold[kit::key::Escape], 2);
}

TEST_F(InputStateTest, AFailedSnapshotChangesNothing) {
    kit::SetTestKey(kit::key::Z, true);
    kit::SetTestPad(true, Pad(Bit(4)));
    UpdateInput();
    UpdateInput();

    // Both devices change together with the failure. Bit 6 would switch lastDevice to 1 if the pad
    // were still read, so the checks below show that the update stops before touching either
    // device.
    kit::SetTestKeyboardAvailable(false);
    kit::SetTestKey(kit::key::Z, false);
    kit::SetTestPad(true, Pad(Bit(6)));
    EXPECT_EQ(UpdateInput(), -1);
    EXPECT_EQ(g_input.keyHold[kit::key::Z], 2);
    EXPECT_EQ(g_input.padHold[4], 2);
    EXPECT_EQ(g_input.padHold[6], 0);
    EXPECT_EQ(g_input.lastDevice, 0);
}

TEST_F(InputStateTest, PadBitsAndDirectionAnglesFillThePadCounters) {
    // Bits 0 to 3 are down, left, right and up; button n is bit n + 4. A direction from the hat is
    // added to the bits the pad reports itself, so bit 0 with the hat up holds both down and up. A
    // diagonal holds both of its neighbours.
    const struct {
        const char* name;
        kit::PadState pad;
        std::uint32_t held;
        int lastDevice;
    } cases[] = {
        {"stick fully up", Pad(Bit(3), 0, -1000), Bit(3), 1},
        {"stick in the dead zone", Pad(0), 0, 0},
        {"stick up-right, radius 85", Pad(Bit(2) | Bit(3), 60, -60), Bit(2) | Bit(3), 1},
        {"hat up", Pad(0, 0, 0, 0), Bit(3), 1},
        {"hat right", Pad(0, 0, 0, 9000), Bit(2), 1},
        {"hat down", Pad(0, 0, 0, 18000), Bit(0), 1},
        {"hat left", Pad(0, 0, 0, 27000), Bit(1), 1},
        {"hat up-right: boundary of right and up", Pad(0, 0, 0, 4500), Bit(2) | Bit(3), 1},
        {"hat up-left: boundary of up and left", Pad(0, 0, 0, 31500), Bit(1) | Bit(3), 1},
        {"hat down-left: boundary of left and down", Pad(0, 0, 0, 22500), Bit(0) | Bit(1), 1},
        {"hat down-right: boundary of down and right", Pad(0, 0, 0, 13500), Bit(0) | Bit(2), 1},
        {"hat wins over the stick's angle", Pad(Bit(0), 0, 1000, 0), Bit(0) | Bit(3), 1},
        {"stick at the up-right corner", Pad(Bit(2) | Bit(3), 1000, -1000), Bit(2) | Bit(3), 1},
        {"button 0 does not switch to the pad", Pad(Bit(4)), Bit(4), 0},
        {"button 1 does not switch to the pad", Pad(Bit(5)), Bit(5), 0},
        {"button 2 switches to the pad", Pad(Bit(6)), Bit(6), 1},
        {"button 8 switches to the pad", Pad(Bit(12)), Bit(12), 1},
        {"button 23", Pad(Bit(27)), Bit(27), 0},
    };
    for (const auto& c : cases) {
        // lastDevice stays at 1 once a pad has been used, so without a reset one case would decide
        // the result of the next.
        ResetInput();
        kit::SetTestPad(true, c.pad);
        ASSERT_EQ(UpdateInput(), 0);
        EXPECT_EQ(HeldPadBits(), c.held) << c.name;
        EXPECT_EQ(g_input.lastDevice, c.lastDevice) << c.name;
    }
}

TEST_F(InputStateTest, PadCountersCountFramesAndThePadSwitchIsForGood) {
    kit::SetTestPad(true, Pad(Bit(6)));
    UpdateInput();
    UpdateInput();
    EXPECT_EQ(g_input.padHold[6], 2);
    EXPECT_EQ(g_input.lastDevice, 1);

    // Letting go clears the counter but not the device: only the counters follow the current
    // state.
    kit::SetTestPad(true, Pad(0));
    UpdateInput();
    EXPECT_EQ(g_input.padHold[6], 0);
    EXPECT_EQ(g_input.lastDevice, 1);
}

TEST_F(InputStateTest, UnpluggingTheUsedPadHandsTheControlsBackToTheKeyboard) {
    kit::SetTestPad(true, Pad(Bit(6)));
    UpdateInput();
    ASSERT_EQ(g_input.lastDevice, 1);
    // The control goes back on the first update without a pad, with no key press needed.
    kit::SetTestPad(false, Pad(0));
    UpdateInput();
    EXPECT_EQ(g_input.lastDevice, 0) << "the arrows and Z work again";
    kit::SetTestPad(true, Pad(0));
    UpdateInput();
    EXPECT_EQ(g_input.lastDevice, 0) << "a pad plugged in again takes over only once it is used";
}

TEST_F(InputStateTest, WithoutAPadThePadCountersDropToZero) {
    kit::SetTestPad(true, Pad(Bit(4)));
    UpdateInput();
    // Bit 6 is set on a pad that is not there, to show that its state is ignored and not merely
    // zero.
    kit::SetTestPad(false, Pad(Bit(6)));
    UpdateInput();
    UpdateInput();
    EXPECT_EQ(g_input.padHold[4], 0) << "an unplugged pad holds nothing";
    EXPECT_EQ(g_input.padHold[6], 0);
    EXPECT_EQ(g_input.lastDevice, 0);
}

// Angles are in hundredths of a degree, with -1 for no direction. The stick's y grows downwards,
// so y = -1000 is up, 9000. A hat angle is turned by 9000 - hat, plus 36000 if negative: 13500
// gives -4500, then 31500. For the stick at (1000, 1) the angle is about -5.7, cut to -5 and
// wrapped to 35995. The 50000 case matters because its square, 2.5 billion, does not fit a signed
// 32-bit integer.
TEST(PadAngleTest, HatWinsThenStickBeyondRadius100) {
    const struct {
        int hat, x, y;
        int angle;
    } cases[] = {
        // Stick: counter-clockwise from right.
        {-1, 1000, 0, 0},
        {-1, 0, -1000, 9000},
        {-1, -1000, 0, 18000},
        {-1, 0, 1000, 27000},
        {-1, 1000, -1000, 4500},
        {-1, -1000, 1000, 22500},
        {-1, 1000, 1, 35995},  // just below right wraps to the top of the range
        {-1, 60, -60, -1},     // radius 85
        {-1, 100, 0, -1},      // radius exactly 100 is not beyond it
        {-1, 101, 0, 0},
        {-1, 0, 0, -1},
        {-1, 0, 50000, 27000},  // far beyond the stick's range: no overflow
        // Hat: clockwise from up, turned into the stick's convention.
        {0, 0, 0, 9000},
        {9000, 0, 0, 0},
        {18000, 0, 0, 27000},
        {27000, 0, 0, 18000},
        {4500, 0, 0, 4500},
        {13500, 0, 0, 31500},
        {31500, 0, 0, 13500},
        {27000, 1000, 0, 18000},  // hat over stick
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadAngle(c.hat, c.x, c.y), c.angle)
            << "hat " << c.hat << " stick " << c.x << "," << c.y;
    }
}

}  // namespace
