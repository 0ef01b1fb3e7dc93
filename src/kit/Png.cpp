// PNG files through libpng's simplified API.
#include "kit/Png.h"

#include <png.h>

#include <cstring>
#include <string>

#include "kit/Files.h"
#include "kit/Log.h"

namespace kit::detail {

namespace {

// Larger pictures are refused rather than trusted: a forged header must not make us allocate
// gigabytes. Our art is at most 1024 pixels a side; a side of 4096 costs 64 MB at most.
constexpr png_uint_32 kMaxSide = 4096;

// Releases libpng's read state on every path out of a decode.
class PngReader {
public:
    PngReader() {
        std::memset(&image_, 0, sizeof image_);
        image_.version = PNG_IMAGE_VERSION;
    }
    ~PngReader() { png_image_free(&image_); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_image* get() { return &image_; }

    bool Finish(PixelImage* out) {
        if (image_.width == 0 || image_.height == 0) {
            return false;
        }
        if (image_.width > kMaxSide || image_.height > kMaxSide) {
            LogLine("PNG of " + std::to_string(image_.width) + " x " +
                    std::to_string(image_.height) + " pixels refused: more than " +
                    std::to_string(kMaxSide) + " a side");
            return false;
        }
        // BGRA bytes read as little-endian words give 0xAARRGGBB.
        image_.format = PNG_FORMAT_BGRA;
        std::vector<std::uint32_t> pixels(std::size_t(image_.width) * image_.height);
        if (!png_image_finish_read(&image_, nullptr, pixels.data(), 0, nullptr)) {
            return false;
        }
        out->width = int(image_.width);
        out->height = int(image_.height);
        out->pixels = std::move(pixels);
        return true;
    }

private:
    png_image image_;
};

}  // namespace

bool DecodePngFile(const std::string& path, PixelImage* image) {
    std::vector<unsigned char> bytes;
    return ReadAssetFile(path, &bytes) && DecodePngMemory(bytes.data(), bytes.size(), image);
}

bool DecodePngMemory(const void* data, std::size_t size, PixelImage* image) {
    if (data == nullptr || size == 0) {
        return false;
    }
    PngReader reader;
    if (!png_image_begin_read_from_memory(reader.get(), data, size)) {
        return false;
    }
    return reader.Finish(image);
}

bool EncodePngFile(const std::string& path, const std::uint32_t* argb, int width, int height) {
    if (argb == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_BGRA;
    bool written = png_image_write_to_file(&image, path.c_str(), 0, argb, 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

}  // namespace kit::detail
