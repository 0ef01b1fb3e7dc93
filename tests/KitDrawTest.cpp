// The kit's drawing primitives, checked pixel by pixel on the headless back buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Golden.h"
#include "kit/Draw.h"
#include "kit/Kit.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Each test starts from a black back buffer and the default drawing state.
class KitDraw : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override { ResetState(); }

    static void ResetState() {
        kit::SetBlend(kit::Blend::None, 255);
        kit::SetBrightness(255, 255, 255);
        kit::SetSampling(kit::Sampling::Nearest);
        kit::ResetClip();
        kit::ClearBackBuffer();
    }

    std::uint32_t Pixel(int x, int y) {
        if (pixels_.empty()) {
            pixels_.resize(kWidth * kHeight);
            EXPECT_TRUE(kit::ReadBackBuffer(pixels_.data()));
        }
        return pixels_[y * kWidth + x] & 0xFFFFFFu;
    }

private:
    std::vector<std::uint32_t> pixels_;
};

TEST_F(KitDraw, BoxCoversHalfOpenRange) {
    kit::DrawBox(10, 20, 13, 22, kit::GetColor(255, 0, 0));
    EXPECT_EQ(Pixel(10, 20), 0xFF0000u);
    EXPECT_EQ(Pixel(12, 21), 0xFF0000u);
    EXPECT_EQ(Pixel(13, 21), 0u);
    EXPECT_EQ(Pixel(12, 22), 0u);
    EXPECT_EQ(Pixel(9, 20), 0u);
    EXPECT_EQ(Pixel(10, 19), 0u);
}

}  // namespace
