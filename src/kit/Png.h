// Internal to the kit: PNG decoding and encoding with libpng's simplified API, which catches
// libpng's errors itself, so no longjmp ever crosses our frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit::detail {

// Pixels are 0xAARRGGBB, row-major, not premultiplied.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

bool DecodePngFile(const std::string& path, PixelImage* image);
bool DecodePngMemory(const void* data, std::size_t size, PixelImage* image);
bool EncodePngFile(const std::string& path, const std::uint32_t* argb, int width, int height);

}  // namespace kit::detail
