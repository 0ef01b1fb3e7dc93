// Fonts and text through SDL_ttf. Texts are rasterised at the pixel size they are drawn at,
// so scaled text stays sharp, and kept in a cache so a frame does not rasterise them again.
#include "kit/Text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "kit/Files.h"
#include "kit/KitState.h"
#include "kit/Renderer.h"
#include "kit/SdlFailure.h"
#include "kit/SdlHandles.h"

namespace kit {

namespace {

using detail::CachedText;
using detail::CacheKey;
using detail::Font;
using detail::FontDeleter;

// Texts not drawn for this many presented frames are dropped; the cap bounds memory even
// when nothing is presented.
constexpr long kUnusedFramesBeforeEviction = 120;
constexpr std::size_t kMaxCachedTexts = 256;
// Rasterising beyond this size gains nothing on an 800 x 600 picture.
constexpr int kMaxPixelSize = 1024;

// Through our checked opening, so that a FIFO or device in the font's place is refused rather
// than waited on or read forever. The font owns the stream and closes it.
TTF_Font* OpenFont(const std::string& path, int sizePx) {
    std::FILE* stream = OpenAssetStream(path);
    SDL_RWops* source = stream != nullptr ? SDL_RWFromFP(stream, SDL_TRUE) : nullptr;
    // Until SDL_RWFromFP succeeds the stream is still ours to close. Afterwards it belongs to the
    // source, which TTF_OpenFontRW closes even when the font fails to load.
    if (source == nullptr) {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        return nullptr;
    }
    return TTF_OpenFontRW(source, 1, sizePx);
}

Font* FindFont(int font) {
    auto found = detail::g_kit.text.fonts.find(font);
    return found == detail::g_kit.text.fonts.end() ? nullptr : &found->second;
}

// One face serves every size a font is drawn at, and currentSizePx remembers the last one set, so
// repeated draws skip the resize. After a failure it is left alone and the next call tries again.
bool UseSize(Font& font, int sizePx) {
    if (font.currentSizePx != sizePx) {
        if (TTF_SetFontSize(font.face.get(), sizePx) != 0) {
            return false;
        }
        font.currentSizePx = sizePx;
    }
    return true;
}

// Compares lastUse rather than lastFrame, because many texts share a frame while the use counter
// differs for each lookup. The scan is linear, over at most kMaxCachedTexts entries.
void EvictLeastRecentlyUsed() {
    auto oldest =
        std::min_element(detail::g_kit.text.cache.begin(), detail::g_kit.text.cache.end(),
                         [](auto& a, auto& b) { return a.second.lastUse < b.second.lastUse; });
    if (oldest != detail::g_kit.text.cache.end()) {
        detail::g_kit.text.cache.erase(oldest);
    }
}

// Nothing enters the cache until the texture exists, so a failure leaves the cache as it was and
// the next draw tries again.
CachedText* Rasterise(int fontHandle, Font& font, int sizePx, const std::string& text) {
    SDL_Renderer* renderer = detail::GetRenderer();
    if (renderer == nullptr || !UseSize(font, sizePx)) {
        return nullptr;
    }
    // White glyphs; the colour comes from the texture's colour mod.
    std::unique_ptr<SDL_Surface, detail::SurfaceDeleter> surface(
        TTF_RenderUTF8_Blended(font.face.get(), text.c_str(), SDL_Color{255, 255, 255, 255}));
    if (!surface) {
        detail::LogSdlFailure("TTF_RenderUTF8_Blended");
        return nullptr;
    }
    CachedText entry;
    entry.texture.reset(SDL_CreateTextureFromSurface(renderer, surface.get()));
    if (!entry.texture) {
        detail::LogSdlFailure("SDL_CreateTextureFromSurface");
        return nullptr;
    }
    entry.width = surface->w;
    entry.height = surface->h;
    // Room is made before inserting, so the count goes from 256 to 255 and back to 256, and the
    // new entry, not yet stamped with a use, cannot be the one evicted.
    if (detail::g_kit.text.cache.size() >= kMaxCachedTexts) {
        EvictLeastRecentlyUsed();
    }
    auto placed = detail::g_kit.text.cache.insert_or_assign(CacheKey{fontHandle, sizePx, text},
                                                            std::move(entry));
    // Points into the cache, so it is good only until the entry is evicted or aged out; DrawText
    // uses it at once and does not keep it.
    return &placed.first->second;
}

// Hits and new entries are both stamped: lastFrame decides when AgeTextCache drops a text, lastUse
// which one goes when the cache is full. Colour and horizontal stretch are not in the key, so
// draws differing only in those share a texture.
CachedText* FindOrRasterise(int fontHandle, Font& font, int sizePx, const std::string& text) {
    auto found = detail::g_kit.text.cache.find(CacheKey{fontHandle, sizePx, text});
    CachedText* entry = found != detail::g_kit.text.cache.end()
                            ? &found->second
                            : Rasterise(fontHandle, font, sizePx, text);
    if (entry != nullptr) {
        entry->lastFrame = detail::g_kit.text.frame;
        entry->lastUse = ++detail::g_kit.text.uses;
    }
    return entry;
}

}  // namespace

namespace detail {

void StartText() {
    // When SDL_ttf is already running, TTF_Init is not called again, so repeated starts do not
    // raise its init count and the one TTF_Quit in StopText is enough.
    detail::g_kit.text.ttfStarted = TTF_WasInit() > 0 || TTF_Init() == 0;
    if (!detail::g_kit.text.ttfStarted) {
        LogSdlFailure("TTF_Init");
    }
}

void StopText() {
    // Textures belong to the renderer, so this must run while it still exists, and fonts must be
    // closed before TTF_Quit.
    detail::g_kit.text.cache.clear();
    detail::g_kit.text.fonts.clear();
    if (detail::g_kit.text.ttfStarted) {
        TTF_Quit();
        detail::g_kit.text.ttfStarted = false;
    }
}

// A text last drawn in frame 10 survives frame 130, where the difference is 120, and is dropped in
// frame 131.
void AgeTextCache() {
    ++detail::g_kit.text.frame;
    std::erase_if(detail::g_kit.text.cache, [](const auto& item) {
        return detail::g_kit.text.frame - item.second.lastFrame > kUnusedFramesBeforeEviction;
    });
}

}  // namespace detail

int CachedTextCount() {
    return int(detail::g_kit.text.cache.size());
}

bool RegisterFontFile(const std::string& path) {
    if (!detail::g_kit.text.ttfStarted) {
        return false;
    }
    // The face is opened only to check that the file loads, and closes on return. Nothing is kept,
    // so CreateFont opens the file again.
    std::unique_ptr<TTF_Font, FontDeleter> face(OpenFont(path, 12));
    if (!face) {
        detail::LogSdlFailure("TTF_OpenFont");
    }
    return face != nullptr;
}

int CreateFont(const std::string& path, int sizePx) {
    // A size over the limit is refused here, whereas DrawText clamps a scaled size to it.
    if (!detail::g_kit.text.ttfStarted || sizePx <= 0 || sizePx > kMaxPixelSize) {
        return -1;
    }
    Font font;
    font.face.reset(OpenFont(path, sizePx));
    if (!font.face) {
        detail::LogSdlFailure("TTF_OpenFont");
        return -1;
    }
    font.sizePx = sizePx;
    font.currentSizePx = sizePx;
    int handle = detail::g_kit.text.nextFont++;
    detail::g_kit.text.fonts.emplace(handle, std::move(font));
    return handle;
}

int GetTextWidth(int font, const std::string& text) {
    Font* found = FindFont(font);
    // An earlier scaled draw may have left the face at another size; the width is measured at the
    // font's own size, unscaled.
    if (found == nullptr || !UseSize(*found, found->sizePx)) {
        return -1;
    }
    int width = 0;
    if (text.empty()) {
        return 0;
    }
    return TTF_SizeUTF8(found->face.get(), text.c_str(), &width, nullptr) == 0 ? width : -1;
}

int DrawText(int x, int y, const std::string& text, Color color, int font, double scaleX,
             double scaleY) {
    Font* found = FindFont(font);
    SDL_Renderer* renderer = detail::GetRenderer();
    if (found == nullptr || renderer == nullptr) {
        return -1;
    }
    const detail::DrawState& state = detail::CurrentDrawState();
    // The negated comparisons also catch NaN. A shut-out draw stops here unless it is discarded
    // too; a discarded one goes on, so its text is still rasterised and cached, and stops just
    // before the copy.
    if (text.empty() || !(scaleX > 0.0) || !(scaleY > 0.0) ||
        (state.ShutOut() && !state.discarded)) {
        return 0;
    }
    // A 20 pixel font at scaleY 1.5 is rasterised at 30. At 0.01 it would round to 0, so 1 is
    // used.
    int sizePx = std::clamp(int(std::lround(found->sizePx * scaleY)), 1, kMaxPixelSize);
    CachedText* entry = FindOrRasterise(font, *found, sizePx, text);
    if (entry == nullptr) {
        return -1;
    }
    SDL_Texture* texture = entry->texture.get();
    detail::PrepareTexture(texture, true);
    int r = 0;
    int g = 0;
    int b = 0;
    GetColorRGB(color, &r, &g, &b);
    // The cached texture keeps the last colour set on it, so each draw sets its own. The draw
    // state tints by multiplying: 200 under a tint of 128 gives 25600 / 255, cut to 100.
    SDL_SetTextureColorMod(texture, Uint8(r * state.red / 255), Uint8(g * state.green / 255),
                           Uint8(b * state.blue / 255));
    // Only a horizontal stretch remains; the height is already the target's.
    float width = float(entry->width * scaleX / scaleY);
    // With equal scales a texture 100 wide stays 100 and is copied pixel for pixel. With scaleX 2
    // and scaleY 1 it becomes 200 and needs smoothing.
    SDL_SetTextureScaleMode(
        texture, width == float(entry->width) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_FRect target{float(x), float(y), width, float(entry->height)};
    if (state.discarded) {
        return 0;
    }
    return SDL_RenderCopyF(renderer, texture, nullptr, &target) == 0 ? 0 : -1;
}

}  // namespace kit
