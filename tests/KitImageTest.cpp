// Loading PNG images, cutting sub-images and the PNG helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kit/Image.h"
#include "kit/Kit.h"

namespace {

std::string PatternPath() {
    return (test::SourceDir() / "tests/fixtures/kit_pattern.png").string();
}

// Stream buffer iterators take the raw bytes without skipping white space. A file that cannot be
// opened gives an empty vector.
std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    // The length is passed explicitly, so zero bytes are kept, and an empty vector still creates
    // an empty file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(KitImage, LoadKeepsSizeAndCountsHandles) {
    // Other tests in the same program may have left images alive, so only the difference is
    // checked.
    int before = kit::LiveImageCount();
    int image = kit::LoadImage(PatternPath());
    ASSERT_GT(image, 0);
    int w = 0;
    int h = 0;
    EXPECT_EQ(kit::GetImageSize(image, &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(kit::LiveImageCount(), before + 1);
}

// Damaged files are built from the valid fixture, so each one breaks in a single way.
TEST(KitImage, BrokenFilesFailWithoutCrashing) {
    const test::ScratchFolder dir;
    std::vector<char> valid = ReadBytes(PatternPath());
    // Guarantees that the offsets used below, up to byte 48, exist in the file.
    ASSERT_GT(valid.size(), 60u);
    std::vector<char> truncated(valid.begin(), valid.begin() + std::ptrdiff_t(valid.size() / 2));
    std::vector<char> corrupt = valid;
    // A PNG has an 8-byte signature and a 25-byte header chunk; the next chunk's length and type
    // take 8 more, so its data starts at byte 41.
    for (std::size_t i = 41; i < 49; ++i) {
        // XOR with a value other than zero changes each byte for certain, whatever it was.
        corrupt[i] = char(corrupt[i] ^ 0x5A);  // inside the image data
    }
    // The signature alone, so the file is recognised as a PNG and then ends.
    std::vector<char> headerOnly(valid.begin(), valid.begin() + 8);
    WriteBytes(dir.path() / "truncated.png", truncated);
    WriteBytes(dir.path() / "corrupt.png", corrupt);
    WriteBytes(dir.path() / "header.png", headerOnly);
    WriteBytes(dir.path() / "empty.png", {});
    WriteBytes(dir.path() / "text.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    // Compared again after the loop: a load that fails must not leave a handle behind.
    int before = kit::LiveImageCount();
    for (const char* name :
         {"truncated.png", "corrupt.png", "header.png", "empty.png", "text.png", "missing.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path() / name).string();
        EXPECT_EQ(kit::LoadImage(path), -1);
        // Must still be null after the failed read, so that a caller has nothing to free.
        std::uint32_t* pixels = nullptr;
        EXPECT_FALSE(kit::ReadPng(path, &pixels, nullptr, nullptr));
        EXPECT_EQ(pixels, nullptr);
    }
    EXPECT_EQ(kit::LiveImageCount(), before);
}

struct DeriveCase {
    const char* name;
    int x, y, w, h;
    bool fromPattern;
    int source;                // used when not fromPattern
    int expectedW, expectedH;  // 0 when the cut must fail
};

// The top left corner must lie inside the source, while a size that runs past the edge is cut
// down. From (2, 1) in the 4 x 2 pattern, 10 x 10 becomes 4 - 2 = 2 by 2 - 1 = 1. A corner at x =
// 4 is already outside, because columns run from 0 to 3.
TEST(KitImage, DeriveFollowsTheCuttingRules) {
    int pattern = kit::LoadImage(PatternPath());
    ASSERT_GT(pattern, 0);
    const DeriveCase cases[] = {
        {"inside", 1, 0, 2, 2, true, 0, 2, 2},
        {"clipped at right and bottom", 2, 1, 10, 10, true, 0, 2, 1},
        {"negative x", -1, 0, 1, 1, true, 0, 0, 0},
        {"negative y", 0, -1, 1, 1, true, 0, 0, 0},
        {"corner right of source", 4, 0, 1, 1, true, 0, 0, 0},
        {"corner below source", 0, 2, 1, 1, true, 0, 0, 0},
        {"source 0", 0, 0, 1, 1, false, 0, 0, 0},
        {"source -1", 0, 0, 1, 1, false, -1, 0, 0},
        {"unknown source", 0, 0, 1, 1, false, 123456, 0, 0},
    };
    for (const DeriveCase& c : cases) {
        SCOPED_TRACE(c.name);
        int cut = kit::DeriveImage(c.x, c.y, c.w, c.h, c.fromPattern ? pattern : c.source);
        // A width of 0 in the table marks a cut that must be refused, so there is no size to read.
        if (c.expectedW == 0) {
            EXPECT_EQ(cut, -1);
            continue;
        }
        int w = 0;
        int h = 0;
        ASSERT_GT(cut, 0);
        EXPECT_EQ(kit::GetImageSize(cut, &w, &h), 0);
        EXPECT_EQ(w, c.expectedW);
        EXPECT_EQ(h, c.expectedH);
    }
}

// Coordinates count from the cut's own corner, and its size is the limit. In the 2 x 2 cut, (1, 1)
// leaves one pixel; measured on the whole pattern it would leave 3 x 1. For the same reason x = 2
// is refused here, although the pattern has that column.
TEST(KitImage, CutOfACutStaysInsideItsParent) {
    int pattern = kit::LoadImage(PatternPath());
    int right = kit::DeriveImage(2, 0, 2, 2, pattern);
    int w = 0;
    int h = 0;
    EXPECT_EQ(kit::GetImageSize(kit::DeriveImage(1, 1, 5, 5, right), &w, &h), 0);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(kit::DeriveImage(2, 0, 1, 1, right), -1);
}

TEST(KitImage, PngRoundTripKeepsEveryChannel) {
    const test::ScratchFolder dir;
    const std::string round = (dir.path() / "round.png").string();
    // Includes colours with low or zero alpha: 0x01020304 has channels larger than its alpha,
    // which would be lost if colours were multiplied by alpha on the way.
    const std::uint32_t written[] = {0xFF102030u, 0x80FFFFFFu, 0x00000000u,
                                     0xFFFF0000u, 0x01020304u, 0xFE00FF00u};
    ASSERT_TRUE(kit::WritePng(round, written, 3, 2));
    std::uint32_t* read = nullptr;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(kit::ReadPng(round, &read, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // ReadPng gives a bare pointer, so the end is worked out from the size just checked: 3 * 2 = 6
    // pixels.
    EXPECT_EQ(std::vector<std::uint32_t>(read, read + 6),
              std::vector<std::uint32_t>(std::begin(written), std::end(written)));
    // The caller owns the buffer ReadPng returned and must release it here, after the comparison
    // has copied it.
    kit::FreePixels(read);
    // Missing folders are not created when writing; the call reports failure instead.
    EXPECT_FALSE(kit::WritePng((dir.path() / "no-such-folder/x.png").string(), written, 3, 2));
}

}  // namespace
