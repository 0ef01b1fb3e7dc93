// Images: decoded PNGs as textures, and handles that name a rectangle of one.
#include "kit/Image.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "kit/KitState.h"
#include "kit/Png.h"
#include "kit/Renderer.h"
#include "kit/SdlFailure.h"
#include "kit/SdlHandles.h"

namespace kit {

namespace {

using detail::ImageEntry;
using detail::Source;
using detail::TexturePtr;

// Uploads decoded pixels to a static texture of the current renderer. The pixels must be 32-bit
// ARGB words with no padding between rows, as the pitch is width times 4. Returns null without a
// renderer or when SDL fails.
TexturePtr MakeTexture(const detail::PixelImage& image) {
    SDL_Renderer* renderer = detail::GetRenderer();
    if (renderer == nullptr) {
        return nullptr;
    }
    TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, image.width, image.height));
    if (!texture) {
        detail::LogSdlFailure("SDL_CreateTexture");
    } else if (SDL_UpdateTexture(texture.get(), nullptr, image.pixels.data(), image.width * 4) !=
               0) {
        detail::LogSdlFailure("SDL_UpdateTexture");
        // A texture whose upload failed has no usable contents, so it is dropped and the caller
        // sees a plain failure.
        texture.reset();
    }
    return texture;
}

// Built on first use and kept in the Source, so handles cut from the same image share it. Alpha is
// forced to 255 on a copy of the pixels (0x40112233 becomes 0xFF112233), which leaves the original
// alpha intact. If the upload fails, the next opaque draw tries again.
SDL_Texture* OpaqueTexture(Source& source) {
    if (!source.opaque) {
        detail::PixelImage copy = source.image;
        for (std::uint32_t& pixel : copy.pixels) {
            pixel |= 0xFF000000u;
        }
        source.opaque = MakeTexture(copy);
    }
    return source.opaque.get();
}

// Null for a handle that is not in the table, which the callers report as -1.
const ImageEntry* Find(int image) {
    auto found = detail::g_kit.images.loaded.find(image);
    return found == detail::g_kit.images.loaded.end() ? nullptr : &found->second;
}

// Handles only count up, and ReleaseImages leaves the counter alone, so a handle from before a
// release does not come to name a newer image.
int AddHandle(std::shared_ptr<Source> source, SDL_Rect rect) {
    int handle = detail::g_kit.images.nextHandle++;
    detail::g_kit.images.loaded[handle] = ImageEntry{std::move(source), rect};
    return handle;
}

// True when nothing of `target`, turned any way about its centre, can land on the drawing target,
// or when its numbers are not finite. SDL's software renderer is not safe with coordinates far
// outside the picture, and a world object far away can ask for those.
bool Offscreen(SDL_Renderer* renderer, const SDL_FRect& target) {
    int width = 0;
    int height = 0;
    // A null target means drawing goes to the window, whose size comes from the renderer instead.
    SDL_Texture* drawn = SDL_GetRenderTarget(renderer);
    if (drawn != nullptr ? SDL_QueryTexture(drawn, nullptr, nullptr, &width, &height) != 0
                         : SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
        // With the size unknown nothing can be ruled out, so the draw goes ahead.
        return false;
    }
    const double cx = double(target.x) + target.w * 0.5;
    const double cy = double(target.y) + target.h * 0.5;
    // Half the diagonal is the radius of the circle the rectangle stays inside at any angle. A 30
    // by 40 target has a reach of 25, so a centre at x = -26 is off the picture while one at x =
    // -24 may still show.
    const double reach = std::hypot(double(target.w), double(target.h)) * 0.5;
    // Comparisons with NaN are false, so without this test such a target would pass as visible.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(reach)) {
        return true;
    }
    return cx + reach < 0.0 || cy + reach < 0.0 || cx - reach > width || cy - reach > height;
}

// Every image draw ends here: the image's rectangle into `target` (floats, so fractional
// positions and scales survive), turned by `degrees` about its centre.
int Draw(int image, const SDL_FRect& target, double degrees, bool mirrored, bool transparent) {
    const ImageEntry* entry = Find(image);
    SDL_Renderer* renderer = detail::GetRenderer();
    if (entry == nullptr || renderer == nullptr) {
        return -1;
    }
    const detail::DrawState& state = detail::CurrentDrawState();
    // Having nothing to draw is a success, so an empty, shut out or offscreen target returns 0; -1
    // is kept for a bad handle, no renderer, no texture or an SDL error.
    if (target.w <= 0.0f || target.h <= 0.0f || state.ShutOut() || Offscreen(renderer, target)) {
        return 0;
    }
    bool blending = state.blend == Blend::Alpha;
    // Under alpha blending an opaque draw needs the texture with full alpha, or the image's own
    // alpha would let the background through.
    SDL_Texture* texture =
        !transparent && blending ? OpaqueTexture(*entry->source) : entry->source->texture.get();
    if (texture == nullptr) {
        return -1;
    }
    detail::PrepareTexture(texture, transparent);
    if (degrees == 0.0 && !mirrored) {
        // The plain copy: the software renderer's turning path costs several times more.
        return SDL_RenderCopyF(renderer, texture, &entry->rect, &target) == 0 ? 0 : -1;
    }
    SDL_RendererFlip flip = mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    // The null centre makes SDL turn the image about the middle of `target`, the same point
    // Offscreen measures its reach from.
    return SDL_RenderCopyExF(renderer, texture, &entry->rect, &target, degrees, nullptr, flip) == 0
               ? 0
               : -1;
}

SDL_FRect AtCorner(float x, float y, const ImageEntry& entry) {
    return SDL_FRect{x, y, float(entry.rect.w), float(entry.rect.h)};
}

}  // namespace

namespace detail {

void ReleaseImages() {
    // A Source is shared by the handles cut from it, so its textures go when the last of those
    // entries does.
    detail::g_kit.images.loaded.clear();
}

}  // namespace detail

int LoadImage(const std::string& path) {
    auto source = std::make_shared<Source>();
    if (!detail::DecodePngFile(path, &source->image)) {
        return -1;
    }
    // The decoded pixels stay in the Source after the upload because OpaqueTexture may need them
    // later.
    source->texture = MakeTexture(source->image);
    if (!source->texture) {
        return -1;
    }
    SDL_Rect whole{0, 0, source->image.width, source->image.height};
    // The handle is given out last, so a failed load leaves no entry behind.
    return AddHandle(std::move(source), whole);
}

// The corner is relative to src's own rectangle, so a cut can be cut again. From a src at (10, 0)
// of size 32 by 32, x = 20 and w = 16 give a left edge of 30 and a width of min(16, 12) = 12.
int DeriveImage(int x, int y, int w, int h, int src) {
    const ImageEntry* entry = Find(src);
    if (entry == nullptr || x < 0 || y < 0 || x >= entry->rect.w || y >= entry->rect.h || w <= 0 ||
        h <= 0) {
        return -1;
    }
    // Clipped at the source's right and bottom edges.
    SDL_Rect rect{entry->rect.x + x, entry->rect.y + y, std::min(w, entry->rect.w - x),
                  std::min(h, entry->rect.h - y)};
    // The new handle shares the pixels and textures of src, and keeps them alive even if src's
    // entry goes.
    return AddHandle(entry->source, rect);
}

int GetImageSize(int image, int* w, int* h) {
    const ImageEntry* entry = Find(image);
    if (entry == nullptr) {
        return -1;
    }
    // Either pointer may be null when the caller wants only the other size.
    if (w != nullptr) {
        *w = entry->rect.w;
    }
    if (h != nullptr) {
        *h = entry->rect.h;
    }
    return 0;
}

int DrawImage(int x, int y, int image, bool transparent) {
    const ImageEntry* entry = Find(image);
    return entry == nullptr
               ? -1
               : Draw(image, AtCorner(float(x), float(y), *entry), 0.0, false, transparent);
}

int DrawImageF(float x, float y, int image, bool transparent) {
    const ImageEntry* entry = Find(image);
    return entry == nullptr ? -1 : Draw(image, AtCorner(x, y, *entry), 0.0, false, transparent);
}

int DrawImageMirrored(int x, int y, int image, bool transparent) {
    const ImageEntry* entry = Find(image);
    return entry == nullptr
               ? -1
               : Draw(image, AtCorner(float(x), float(y), *entry), 0.0, true, transparent);
}

int DrawImageCentred(float x, float y, double scale, double angle, int image, bool transparent,
                     bool mirrored) {
    const ImageEntry* entry = Find(image);
    if (entry == nullptr) {
        return -1;
    }
    // A scale of zero or below gives a size that Draw treats as nothing to draw, returning 0.
    float w = float(entry->rect.w * scale);
    float h = float(entry->rect.h * scale);
    SDL_FRect target{x - w * 0.5f, y - h * 0.5f, w, h};
    return Draw(image, target, angle * 180.0 / std::numbers::pi, mirrored, transparent);
}

int DrawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
    // The right and bottom edges are exclusive: x1 = 10 and x2 = 42 give a width of 32. Swapped or
    // equal corners give a size of zero or less, which draws nothing.
    SDL_FRect target{float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
    return Draw(image, target, 0.0, false, transparent);
}

// Counts handles and not textures: one loaded image with two cuts counts as 3.
int LiveImageCount() {
    return int(detail::g_kit.images.loaded.size());
}

}  // namespace kit
