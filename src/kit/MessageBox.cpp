// The kit's own error box: a panel drawn with SDL_ttf, so the game's Japanese messages read as
// they were written, and a wait of our own that answers quits and signals like the game does.
#include "kit/MessageBox.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/Clock.h"
#include "kit/Files.h"
#include "kit/HostBox.h"
#include "kit/InputDevices.h"
#include "kit/Kit.h"
#include "kit/KitState.h"
#include "kit/Letterbox.h"
#include "kit/Renderer.h"
#include "kit/SdlFailure.h"
#include "kit/SdlHandles.h"
#include "kit/TestHooks.h"

namespace kit {

namespace {

// The game's own font first (g_kit.boxFont); then system fonts with Japanese glyphs; then any that
// shows Latin.
const char* const kSystemFontFiles[] = {
    "/usr/share/fonts/opentype/mplus/Mplus1-Regular.otf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
// Pixel sizes of the panel's parts. Apart from its lines of text, a panel is always 114 high: 30
// for the title, 30 for the button and three gaps of 18.
constexpr int kTextPx = 17;
constexpr int kPad = 18;
constexpr int kTitleH = 30;
constexpr int kButtonW = 96;
constexpr int kButtonH = 30;
constexpr int kMinW = 320;
constexpr int kMaxW = 760;
constexpr int kWaitStepMs = 10;

struct FontDeleter {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontHandle = std::unique_ptr<TTF_Font, FontDeleter>;

// SDL_ttf counts its users, so a box may start and stop it whether or not the kit is up.
class TtfUse {
public:
    // Only a start that succeeded is paired with TTF_Quit; an unmatched quit would take away a use
    // that belongs to somebody else. Fonts must be closed before the last quit, so a TtfUse is
    // declared ahead of the fonts it serves.
    TtfUse() : started_(TTF_Init() == 0) {}
    ~TtfUse() {
        if (started_) {
            TTF_Quit();
        }
    }
    TtfUse(const TtfUse&) = delete;
    TtfUse& operator=(const TtfUse&) = delete;
    bool Started() const { return started_; }

private:
    bool started_;
};

// A character of a text: where its bytes are, and its code point.
struct Character {
    std::size_t at = 0;
    std::size_t length = 0;
    std::uint32_t point = 0;
};

// Decodes UTF-8 without rejecting anything: the lead byte alone decides the length, and each step
// moves at least one byte on, so malformed text still ends the loop. For the bytes E3 81 82 the
// lead gives length 3 and the bits 3, then 3 * 64 + 1 = 193, then 193 * 64 + 2 = 12354, which is
// U+3042.
std::vector<Character> Characters(const std::string& text) {
    std::vector<Character> characters;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves just the payload bits of the lead byte: a mask of 0x1F for two bytes,
        // 0x0F for three and 0x07 for four.
        std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        // A sequence cut off by the end of the text is given the bytes that are there, so at +
        // length never passes the end.
        characters.push_back(Character{i, std::min(length, text.size() - i), point});
        i += length;
    }
    return characters;
}

// Control characters count as provided. Otherwise the line feeds in a message would look like
// missing glyphs and set off a search for a spare font.
bool Provides(TTF_Font* font, std::uint32_t point) {
    return point < 0x20 || TTF_GlyphIsProvided32(font, point) != 0;
}

bool ShowsAll(TTF_Font* font, const std::string& text) {
    for (const Character& c : Characters(text)) {
        if (!Provides(font, c.point)) {
            return false;
        }
    }
    return true;
}

// Through our checked opening, so a FIFO in the font's place is refused, not waited on.
FontHandle OpenFontFile(const char* path) {
    std::FILE* stream = OpenAssetStream(path);
    if (stream == nullptr) {
        return nullptr;
    }
    // SDL_TRUE hands the stream over to the SDL_RWops, which then closes it. When the wrapping
    // fails nobody has taken the stream, so it is closed here.
    SDL_RWops* source = SDL_RWFromFP(stream, SDL_TRUE);
    if (source == nullptr) {
        std::fclose(stream);
        return nullptr;
    }
    // The 1 makes SDL_ttf close the source, with the font or at once if the font cannot be opened.
    // The source must not be closed here, since an open font goes on reading glyphs from it.
    return FontHandle(TTF_OpenFontRW(source, 1, kTextPx));
}

// The box's fonts: the first that opens, the game's own if it can; a spare one lends the
// characters the first lacks (the game's font has no stars, for one).
struct BoxFonts {
    FontHandle main;
    FontHandle spare;

    // The spare is used only when it has a character the main font lacks. When neither has it, the
    // main font draws its own sign for a missing glyph. The main font must be open.
    TTF_Font* For(std::uint32_t point) const {
        return spare && !Provides(main.get(), point) && Provides(spare.get(), point) ? spare.get()
                                                                                     : main.get();
    }
};

// The first file that opens becomes the main font, and the characters it lacks are gathered from
// the whole text. With a main font lacking only a star, later files are tried until one shows the
// star. If none opens, main stays null, which callers must check.
BoxFonts OpenBoxFonts(const std::string& allText) {
    BoxFonts fonts;
    std::string lacking;
    std::vector<std::string> files = {detail::g_kit.boxFont};
    files.insert(files.end(), std::begin(kSystemFontFiles), std::end(kSystemFontFiles));
    for (const std::string& path : files) {
        FontHandle font = OpenFontFile(path.c_str());
        if (!font) {
            continue;
        }
        if (!fonts.main) {
            fonts.main = std::move(font);
            for (const Character& c : Characters(allText)) {
                if (!Provides(fonts.main.get(), c.point)) {
                    lacking.append(allText, c.at, c.length);
                }
            }
            // With nothing lacking no spare is needed, and the remaining files are not opened.
            if (lacking.empty()) {
                break;
            }
        } else if (ShowsAll(font.get(), lacking)) {
            // A spare has to show every lacking character, as there is room for only one. A font
            // that shows just some of them is passed over, and if none fits, the main font stands
            // alone.
            fonts.spare = std::move(font);
            break;
        }
    }
    return fonts;
}

// A line cut where the font showing it changes.
std::vector<std::pair<std::string, TTF_Font*>> Runs(const BoxFonts& fonts,
                                                    const std::string& text) {
    // If only the spare has the star, "A★B" gives three runs: "A" in the main font, the star in
    // the spare, "B" in the main font again. Joined, the runs give back the text. The font
    // pointers are borrowed and last only as long as `fonts`.
    std::vector<std::pair<std::string, TTF_Font*>> runs;
    for (const Character& c : Characters(text)) {
        TTF_Font* font = fonts.For(c.point);
        if (runs.empty() || runs.back().second != font) {
            runs.emplace_back(std::string(), font);
        }
        runs.back().first.append(text, c.at, c.length);
    }
    return runs;
}

// Carriage returns are dropped wherever they stand. The last line is added even when empty, so
// "a\r\nb\n" gives "a", "b" and "", and an empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// A run that cannot be measured counts as 0 wide, so a failure spoils the placing of the words but
// not the box.
int RunWidth(TTF_Font* font, const std::string& text) {
    int width = 0;
    return text.empty() || TTF_SizeUTF8(font, text.c_str(), &width, nullptr) != 0 ? 0 : width;
}

// Adds up the same runs and widths by which DrawLine moves along, so that text centred by this
// width lands where it was reckoned.
int TextWidth(const BoxFonts& fonts, const std::string& text) {
    int width = 0;
    for (const auto& [run, font] : Runs(fonts, text)) {
        width += RunWidth(font, run);
    }
    return width;
}

// `fonts` is borrowed: the BoxFonts given to LayOut must outlive the box. Both rectangles are in
// the coordinates of the area the panel was laid out in, not those of a window.
struct Box {
    const BoxFonts* fonts = nullptr;
    std::string caption;
    std::vector<std::string> lines;
    SDL_Rect panel{};
    SDL_Rect button{};
};

// The panel's own size for these words.
SDL_Point MeasureBox(const BoxFonts& font, const std::string& caption,
                     const std::vector<std::string>& lines) {
    // The caption counts towards the width like any line. A widest line of 500 gives 500 + 36 =
    // 536; one of 100 is raised to 320 and one of 900 held at 760. Three lines of 24 give a height
    // of 114 + 72 = 186.
    int widest = TextWidth(font, caption);
    for (const std::string& line : lines) {
        widest = std::max(widest, TextWidth(font, line));
    }
    const int lineH = TTF_FontLineSkip(font.main.get());
    return SDL_Point{std::clamp(widest + 2 * kPad, kMinW, kMaxW),
                     kTitleH + kPad + int(lines.size()) * lineH + kPad + kButtonH + kPad};
}

// The panel centred in an area of `areaW` x `areaH`.
Box LayOut(const BoxFonts& font, const std::string& caption, const std::string& text, int areaW,
           int areaH) {
    Box box;
    box.fonts = &font;
    box.caption = caption;
    box.lines = SplitLines(text);
    const SDL_Point size = MeasureBox(font, caption, box.lines);
    // An area smaller than the panel shrinks it, so that it never starts outside. In 800 x 600 a
    // panel of 536 x 186 lies at (132, 207) and its button at (352, 345), measured up from the
    // panel's bottom edge.
    const int w = std::min(size.x, areaW);
    const int h = std::min(size.y, areaH);
    box.panel = SDL_Rect{(areaW - w) / 2, (areaH - h) / 2, w, h};
    box.button = SDL_Rect{box.panel.x + (w - kButtonW) / 2, box.panel.y + h - kPad - kButtonH,
                          kButtonW, kButtonH};
    return box;
}

// Makes a surface and a texture for this one call and frees both on return. If either cannot be
// made the run is left out and the rest of the box is still drawn.
void DrawRun(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, int x, int y,
             SDL_Color color) {
    std::unique_ptr<SDL_Surface, detail::SurfaceDeleter> surface(
        TTF_RenderUTF8_Blended(font, text.c_str(), color));
    if (!surface) {
        return;
    }
    std::unique_ptr<SDL_Texture, detail::TextureDeleter> texture(
        SDL_CreateTextureFromSurface(renderer, surface.get()));
    if (!texture) {
        return;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    const SDL_Rect target{x, y, surface->w, surface->h};
    SDL_RenderCopy(renderer, texture.get(), nullptr, &target);
}

// Runs of either font on one baseline.
void DrawLine(SDL_Renderer* renderer, const BoxFonts& fonts, const std::string& text, int x, int y,
              SDL_Color color) {
    // `y` is the top of a line in the main font. With an ascent of 16 there and 19 in the spare, a
    // run of the spare starts 3 higher, which puts both baselines at y + 16.
    const int ascent = TTF_FontAscent(fonts.main.get());
    for (const auto& [run, font] : Runs(fonts, text)) {
        DrawRun(renderer, font, run, x, y + ascent - TTF_FontAscent(font), color);
        x += RunWidth(font, run);
    }
}

void FillRect(SDL_Renderer* renderer, const SDL_Rect& rect, SDL_Color fill, SDL_Color edge) {
    // The fill goes first because the outline lies on the rectangle's own outermost pixels and
    // would be covered by it.
    SDL_SetRenderDrawColor(renderer, fill.r, fill.g, fill.b, fill.a);
    SDL_RenderFillRect(renderer, &rect);
    SDL_SetRenderDrawColor(renderer, edge.r, edge.g, edge.b, edge.a);
    SDL_RenderDrawRect(renderer, &rect);
}

// The panel over whatever the renderer's target holds; `dim` darkens the picture around it.
void DrawBox(SDL_Renderer* renderer, const Box& box, bool dim) {
    // The blend mode is kept and put back at the end, since the renderer may be the game's. The
    // clip is taken off and left off; views that draw into the game's back buffer call ApplyClip
    // afterwards.
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(renderer, &blend);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (dim) {
        // Black at 140 of 255 leaves 115/255 of the picture, so a channel of 200 becomes about 90.
        // Doing it twice over the same pixels would darken them again.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 140);
        SDL_RenderFillRect(renderer, nullptr);
    }
    const SDL_Color white{255, 255, 255, 255};
    const SDL_Color edge{176, 190, 226, 255};
    FillRect(renderer, box.panel, SDL_Color{24, 30, 52, 240}, edge);
    const SDL_Rect title{box.panel.x, box.panel.y, box.panel.w, kTitleH};
    FillRect(renderer, title, SDL_Color{52, 70, 122, 255}, edge);
    const int lineH = TTF_FontLineSkip(box.fonts->main.get());
    DrawLine(renderer, *box.fonts, box.caption, box.panel.x + 10,
             box.panel.y + (kTitleH - lineH) / 2, white);
    // A line too long for the widest panel is cut at its edge; stderr has it whole.
    const SDL_Rect words{box.panel.x + 1, box.panel.y, box.panel.w - 2, box.panel.h};
    // The clip is one pixel narrower on each side, which keeps long words off the panel's outline.
    SDL_RenderSetClipRect(renderer, &words);
    int y = box.panel.y + kTitleH + kPad;
    for (const std::string& line : box.lines) {
        DrawLine(renderer, *box.fonts, line, box.panel.x + kPad, y, white);
        y += lineH;
    }
    SDL_RenderSetClipRect(renderer, nullptr);
    // Drawn after the words, so the button stays on top when a panel cut to its area has too
    // little room for all the lines.
    FillRect(renderer, box.button, SDL_Color{70, 96, 160, 255}, SDL_Color{210, 220, 240, 255});
    DrawLine(renderer, *box.fonts, "OK",
             box.button.x + (kButtonW - TextWidth(*box.fonts, "OK")) / 2,
             box.button.y + (kButtonH - lineH) / 2, white);
    SDL_SetRenderDrawBlendMode(renderer, blend);
}

bool Inside(const SDL_Rect& rect, int x, int y) {
    const SDL_Point point{x, y};
    return SDL_PointInRect(&point, &rect) == SDL_TRUE;
}

bool IsAnswerKey(SDL_Scancode code) {
    return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER ||
           code == SDL_SCANCODE_SPACE || code == SDL_SCANCODE_ESCAPE;
}

// Where a box is shown: how to draw it, and how a window's point maps onto the panel's area.
class BoxView {
public:
    virtual ~BoxView() = default;
    // Wait calls this at the start and again after the window was uncovered or resized, so a view
    // must give the same picture however often it is called.
    virtual void Draw() = 0;
    // From the coordinates of a mouse event to those of the panel's area.
    virtual SDL_Point Map(int x, int y) const { return SDL_Point{x, y}; }
    virtual const Box& Shown() const = 0;
    // A close of this box's own window answers it.
    virtual Uint32 OwnWindowId() const { return 0; }
};

// Waits for an answer. Keys answer when released, so that an Escape that shuts the box is not
// then taken by the game as its own quit key; a click answers when released on the panel; a
// pad answers at once. `giveUpMs` < 0 waits for ever.
BoxAnswer Wait(BoxView& view, int giveUpMs) {
    // Only presses seen by this loop count. The release of a key or mouse button that was already
    // held when the box came up does not answer it.
    std::set<int> keysDown;
    bool clickStarted = false;
    bool quit = false;
    std::vector<SDL_Event> passOn;
    const int start = GetNowMs();
    view.Draw();
    for (;;) {
        bool answered = false;
        bool redraw = false;
        SDL_Event event;
        // Polling stops at the answer, which leaves later events in the queue for the game.
        while (!answered && SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    // SDL follows the close of the last window with a quit. For a box with its own
                    // window that close is already the answer, so the quit is not taken as the
                    // player leaving the game.
                    if (view.OwnWindowId() == 0) {
                        quit = true;
                    }
                    break;
                case SDL_WINDOWEVENT:
                    // Events of the box's own window end here. Those of other windows are held
                    // back for the game, which would otherwise miss a resize or a change of focus.
                    if (view.OwnWindowId() != 0 && event.window.windowID == view.OwnWindowId()) {
                        answered = event.window.event == SDL_WINDOWEVENT_CLOSE;
                    } else {
                        passOn.push_back(event);
                    }
                    redraw = redraw || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
                    break;
                case SDL_KEYDOWN:
                    // Repeats are left out, as a key held since before the box opened sends
                    // repeats here without a fresh press.
                    if (event.key.repeat == 0 && IsAnswerKey(event.key.keysym.scancode)) {
                        keysDown.insert(event.key.keysym.scancode);
                    }
                    break;
                case SDL_KEYUP:
                    answered = keysDown.count(event.key.keysym.scancode) != 0;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    const SDL_Point at = view.Map(event.button.x, event.button.y);
                    const bool onPanel = event.button.button == SDL_BUTTON_LEFT &&
                                         Inside(view.Shown().panel, at.x, at.y);
                    if (event.type == SDL_MOUSEBUTTONDOWN) {
                        // Every press sets this anew, so a press outside the panel, or with
                        // another button, cancels an earlier one. The whole panel takes the click,
                        // not just the OK button.
                        clickStarted = onPanel;
                    } else {
                        answered = clickStarted && onPanel;
                    }
                    break;
                }
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_JOYBUTTONDOWN:
                    answered = true;
                    break;
                default:
                    // Pads plugged in meanwhile are opened, so that their buttons answer too.
                    detail::HandleInputEvent(event);
                    break;
            }
        }
        // Whatever the game window was told meanwhile, it hears afterwards.
        auto passOnEvents = [&passOn] {
            // Pushed only once the wait is over. Put back during the loop, they would be polled
            // again and held again without end.
            for (SDL_Event& held : passOn) {
                SDL_PushEvent(&held);
            }
        };
        if (answered) {
            passOnEvents();
            return BoxAnswer::Ok;
        }
        if (quit || QuitRequested()) {
            if (quit) {
                // The quit was taken off the queue by the poll above, so another is pushed for the
                // game's own loop to find.
                SDL_Event again{};
                again.type = SDL_QUIT;
                passOn.push_back(again);
            }
            passOnEvents();
            return BoxAnswer::Quit;
        }
        // Checked after the queue was emptied, so even a limit of 0 handles the events already
        // waiting before it gives up.
        if (giveUpMs >= 0 && GetNowMs() - start >= giveUpMs) {
            passOnEvents();
            return BoxAnswer::Unanswered;
        }
        // However many events asked for it, one drawing serves the whole batch.
        if (redraw) {
            view.Draw();
        }
        SleepMs(kWaitStepMs);
    }
}

// Over the game's last picture, in its window; the title says a box is up.
class GameWindowView : public BoxView {
public:
    GameWindowView(const std::string& caption, const std::string& text, const BoxFonts& font)
        : renderer_(detail::GetRenderer()), window_(detail::GetWindow()) {
        // The panel is laid out in the back buffer's size, not the window's; Map brings mouse
        // positions into the same coordinates.
        SDL_QueryTexture(detail::GetBackBuffer(), nullptr, nullptr, &bufferW_, &bufferH_);
        box_ = LayOut(font, caption, text, bufferW_, bufferH_);
        // The view keeps its own copy of the last picture. Each Draw has to start from a picture
        // without the box, or the dimming and the half-clear panel would pile up on the earlier
        // ones.
        picture_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, bufferW_, bufferH_));
        if (picture_) {
            SDL_SetTextureBlendMode(picture_.get(), SDL_BLENDMODE_NONE);
            SDL_SetRenderTarget(renderer_, picture_.get());
            SDL_RenderCopy(renderer_, detail::GetLastPicture(), nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, detail::GetBackBuffer());
        }
        // Copied into a string before the title is changed, because SDL's pointer belongs to the
        // window and would not outlast the change.
        title_ = SDL_GetWindowTitle(window_);
        SDL_SetWindowTitle(window_, (caption + " - " + title_).c_str());
    }
    ~GameWindowView() override {
        // The box goes; the picture it covered comes back until the next frame is drawn.
        ShowPicture();
        Present();
        // ShowPicture took the clip off, so the game's own is put back before it draws again.
        detail::ApplyClip();
        SDL_SetWindowTitle(window_, title_.c_str());
    }
    GameWindowView(const GameWindowView&) = delete;
    GameWindowView& operator=(const GameWindowView&) = delete;

    bool Ready() const { return picture_ != nullptr; }
    void Draw() override {
        ShowPicture();
        DrawBox(renderer_, box_, true);
        Present();
    }
    // In fullscreen the picture sits between bars. For an 800 x 600 buffer on 1920 x 1080 it is
    // 1440 wide and starts at x = 240, so a click at (960, 540) maps to (400, 300), while one in
    // the left bar gets a negative x and misses the panel.
    SDL_Point Map(int x, int y) const override {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const ScreenRect shown =
            IsFullscreen() ? Letterbox(w, h, bufferW_, bufferH_) : ScreenRect{0, 0, w, h};
        // Guards the divisions below. The point (-1, -1) lies outside any panel, so such a click
        // does nothing.
        if (shown.w <= 0 || shown.h <= 0) {
            return SDL_Point{-1, -1};
        }
        return SDL_Point{(x - shown.x) * bufferW_ / shown.w, (y - shown.y) * bufferH_ / shown.h};
    }
    const Box& Shown() const override { return box_; }

private:
    void ShowPicture() {
        // The clip must be off here, or the copy would restore only part of the picture.
        SDL_SetRenderTarget(renderer_, detail::GetBackBuffer());
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderCopy(renderer_, picture_.get(), nullptr, nullptr);
    }

    SDL_Renderer* renderer_;
    SDL_Window* window_;
    int bufferW_ = 0;
    int bufferH_ = 0;
    Box box_;
    std::unique_ptr<SDL_Texture, detail::TextureDeleter> picture_;
    std::string title_;
};

// A small window of the box's own, for when the game's window is not open.
class OwnWindowView : public BoxView {
public:
    OwnWindowView(const std::string& caption, const std::string& text, const BoxFonts& font) {
        // Measured first, because the window is made exactly as large as the panel. Laid out in
        // that same size, the panel starts at (0, 0) and mouse positions need no mapping.
        const SDL_Point size = MeasureBox(font, caption, SplitLines(text));
        box_ = LayOut(font, caption, text, size.x, size.y);
        window_.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                       SDL_WINDOW_ALWAYS_ON_TOP));
        // Leaving early keeps the renderer null, which is how Ready reports either failure. Draw
        // must not be called then.
        if (!window_) {
            detail::LogSdlFailure("SDL_CreateWindow (box)");
            return;
        }
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) {
            detail::LogSdlFailure("SDL_CreateRenderer (box)");
        }
    }
    bool Ready() const { return renderer_ != nullptr; }
    void Draw() override {
        // The panel is not quite opaque, so it needs a known black ground; without the clear, each
        // redraw would blend with what was there before.
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        DrawBox(renderer_.get(), box_, false);
        SDL_RenderPresent(renderer_.get());
    }
    const Box& Shown() const override { return box_; }
    Uint32 OwnWindowId() const override { return SDL_GetWindowID(window_.get()); }

private:
    Box box_;
    std::unique_ptr<SDL_Window, detail::WindowDeleter> window_;
    // Declared after the window so that it is destroyed before it.
    std::unique_ptr<SDL_Renderer, detail::RendererDeleter> renderer_;
};

// Drawn into the kit's back buffer only: the headless kit of the tests.
class BackBufferView : public BoxView {
public:
    BackBufferView(const std::string& caption, const std::string& text, const BoxFonts& font)
        : box_(LayOut(font, caption, text, 800, 600)) {}
    void Draw() override {
        // There is no clean picture to go back to here, so a second drawing would dim the buffer
        // twice. Redraws asked for by Wait therefore do nothing.
        if (!drawn_) {
            DrawBox(detail::GetRenderer(), box_, true);
            detail::ApplyClip();
            drawn_ = true;
        }
    }
    const Box& Shown() const override { return box_; }

private:
    Box box_;
    bool drawn_ = false;
};

BoxAnswer ShowInGameWindow(const std::string& caption, const std::string& text) {
    // The order of these locals matters: they go in reverse, first the view that points to the
    // fonts, then the fonts, then SDL_ttf itself.
    TtfUse ttf;
    BoxFonts font = ttf.Started() ? OpenBoxFonts(caption + text) : BoxFonts();
    if (!font.main) {
        return BoxAnswer::NotShown;
    }
    GameWindowView view(caption, text, font);
    return view.Ready() ? Wait(view, -1) : BoxAnswer::NotShown;
}

// Video is started for the box alone and stopped after it.
BoxAnswer ShowInOwnWindow(const std::string& caption, const std::string& text) {
    // Must come before the start of SDL, which would otherwise catch SIGINT and SIGTERM itself and
    // turn them into quits, and Wait ignores those for a box with its own window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        detail::LogSdlFailure("SDL_InitSubSystem (box)");
        return BoxAnswer::NotShown;
    }
    BoxAnswer answer = BoxAnswer::NotShown;
    // On a driver without a screen nobody could see or answer the box, and the wait has no time
    // limit.
    if (!detail::IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        TtfUse ttf;
        BoxFonts font = ttf.Started() ? OpenBoxFonts(caption + text) : BoxFonts();
        if (font.main) {
            OwnWindowView view(caption, text, font);
            answer = view.Ready() ? Wait(view, -1) : BoxAnswer::NotShown;
        }
    }
    // The window, its renderer and the fonts are gone by now, as they live in the block above;
    // they must not outlast the video they were made with.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return answer;
}

}  // namespace

// Read anew each time a box opens its fonts, so it holds from the next box on. A path that does
// not open only means that the system's fonts are tried.
void SetBoxFontFile(std::string path) {
    detail::g_kit.boxFont = std::move(path);
}

BoxAnswer ShowErrorBox(const std::string& caption, const std::string& text, bool ownedByWindow) {
    // Captured boxes return before anything is printed or shown. `ownedByWindow` is only recorded
    // here and plays no part in how a box is shown.
    if (detail::g_kit.hooks.capturingBoxes) {
        detail::g_kit.hooks.capturedBoxes.push_back(CapturedBox{caption, text, ownedByWindow});
        return BoxAnswer::NotShown;
    }
    // Said on stderr whatever follows, so that a box hidden behind other windows, or one that
    // cannot be shown, still leaves its words where they can be read.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (IsHeadless() || detail::HeadlessDriverRequested()) {
        return BoxAnswer::NotShown;
    }
    // An empty result means the host showed no box, and the kit goes on to its own. Any answer,
    // whatever it is, ends the matter here.
    if (const std::optional<BoxAnswer> shown = detail::ShowBoxOnHost(caption, text)) {
        return *shown;
    }
    if (detail::GetWindow() != nullptr && detail::GetBackBuffer() != nullptr) {
        return ShowInGameWindow(caption, text);
    }
    // With the kit up but no window to draw in, no box is shown; a window of the box's own is only
    // for a kit that is not running.
    return IsInitialised() ? BoxAnswer::NotShown : ShowInOwnWindow(caption, text);
}

void CaptureBoxes(bool enabled) {
    detail::g_kit.hooks.capturingBoxes = enabled;
}
// This is the live list, not a copy: a later capture or clear changes it and may leave references
// to its elements dangling.
const std::vector<CapturedBox>& CapturedBoxes() {
    return detail::g_kit.hooks.capturedBoxes;
}
void ClearCapturedBoxes() {
    detail::g_kit.hooks.capturedBoxes.clear();
}

// Draws without presenting or waiting, so the result can be read from the back buffer. False means
// that no font opened or that there is no renderer.
bool DrawErrorBoxInBackBuffer(const std::string& caption, const std::string& text) {
    TtfUse ttf;
    BoxFonts font = ttf.Started() ? OpenBoxFonts(caption + text) : BoxFonts();
    if (!font.main || detail::GetRenderer() == nullptr) {
        return false;
    }
    BackBufferView view(caption, text, font);
    view.Draw();
    return true;
}

// Runs the same Wait as a real box, with mouse positions taken directly as positions in the 800 x
// 600 area. With `giveUpMs` at 0 or more, a missing answer ends as Unanswered instead of hanging
// the caller.
BoxAnswer AnswerBoxInBackBuffer(const std::string& caption, const std::string& text, int giveUpMs) {
    TtfUse ttf;
    BoxFonts font = ttf.Started() ? OpenBoxFonts(caption + text) : BoxFonts();
    if (!font.main || detail::GetRenderer() == nullptr) {
        return BoxAnswer::NotShown;
    }
    BackBufferView view(caption, text, font);
    return Wait(view, giveUpMs);
}

}  // namespace kit
