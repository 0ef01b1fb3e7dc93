// Error boxes through SDL; stderr where no box can be shown, a list when tests capture them.
#include "kit/MessageBox.h"

#include <SDL.h>

#include <cstdio>

#include "kit/Kit.h"
#include "kit/Renderer.h"
#include "kit/SdlFailure.h"
#include "kit/TestHooks.h"

namespace kit {

namespace {

bool g_capturing = false;
std::vector<CapturedBox> g_captured;

bool ShowBox(const std::string& caption, const std::string& text, bool ownedByWindow) {
    if (IsHeadless() || detail::HeadlessDriverRequested()) {
        return false;
    }
    SDL_Window* owner = ownedByWindow ? detail::GetWindow() : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), owner) != 0) {
        detail::LogSdlFailure("SDL_ShowSimpleMessageBox");
        return false;
    }
    return true;
}

}  // namespace

void ShowErrorBox(const std::string& caption, const std::string& text, bool ownedByWindow) {
    if (g_capturing) {
        g_captured.push_back(CapturedBox{caption, text, ownedByWindow});
        return;
    }
    if (!ShowBox(caption, text, ownedByWindow)) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }
}

void CaptureBoxes(bool enabled) {
    g_capturing = enabled;
}
const std::vector<CapturedBox>& CapturedBoxes() {
    return g_captured;
}
void ClearCapturedBoxes() {
    g_captured.clear();
}

}  // namespace kit
