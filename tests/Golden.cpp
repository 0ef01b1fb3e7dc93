#include "Golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "kit/Kit.h"

namespace test {

namespace {

// Stray pixels forgiven per comparison: rasterisers may differ on a few edge pixels.
constexpr int kAllowedOutliers = 16;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int difference = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
        most = std::max(most, difference);
    }
    return most;
}

bool UpdateRequested() {
    const char* value = std::getenv("ROWCRAFT_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

struct PixelsDeleter {
    void operator()(std::uint32_t* pixels) const { kit::FreePixels(pixels); }
};

}  // namespace

void ExpectMatchesGolden(const std::string& name, int tolerance) {
    std::string expectedPath = (SourceDir() / "tests" / "golden" / (name + ".png")).string();
    std::string actualPath = (SourceDir() / "tests" / "golden" / (name + ".actual.png")).string();
    std::vector<std::uint32_t> actual(kWidth * kHeight);
    ASSERT_TRUE(kit::ReadBackBuffer(actual.data())) << "back buffer unreadable";
    if (UpdateRequested()) {
        ASSERT_TRUE(kit::WritePng(expectedPath, actual.data(), kWidth, kHeight)) << expectedPath;
        return;
    }
    std::uint32_t* raw = nullptr;
    int width = 0;
    int height = 0;
    bool readable = kit::ReadPng(expectedPath, &raw, &width, &height);
    std::unique_ptr<std::uint32_t, PixelsDeleter> expected(raw);
    int outliers = 0;
    int worst = 0;
    if (readable && width == kWidth && height == kHeight) {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            int difference = ChannelDifference(actual[i], expected.get()[i]);
            worst = std::max(worst, difference);
            outliers += difference > tolerance ? 1 : 0;
        }
    }
    bool matches = readable && width == kWidth && height == kHeight && outliers <= kAllowedOutliers;
    if (!matches) {
        kit::WritePng(actualPath, actual.data(), kWidth, kHeight);
    }
    EXPECT_TRUE(matches) << "back buffer differs from " << expectedPath << " ("
                         << (readable ? "" : "missing or unreadable; ") << outliers
                         << " pixels beyond tolerance " << tolerance << ", worst " << worst
                         << "); actual picture written to " << actualPath
                         << " (ROWCRAFT_UPDATE_GOLDEN=1 accepts it)";
}

}  // namespace test
