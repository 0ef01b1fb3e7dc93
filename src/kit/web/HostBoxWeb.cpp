// A box in a page is the page's panel over the picture (web/page.js): the kit's own box would
// wait in a loop on the browser's thread, which then never draws it nor hears the answer.
#include <emscripten.h>

#include "kit/HostBox.h"

namespace kit::detail {
namespace {

// False without the page's panel (the test probes' pages): the words are on stderr already.
// clang-format off
EM_JS(int, ShowPagePanel, (const char* caption, const char* text), {
    const show = Module['rowcraftShowBox'];
    if (!show) return 0;
    show(UTF8ToString(caption), UTF8ToString(text));
    return 1;
});
// clang-format on

}  // namespace

std::optional<BoxAnswer> ShowBoxOnHost(const std::string& caption, const std::string& text) {
    return ShowPagePanel(caption.c_str(), text.c_str()) != 0 ? BoxAnswer::Held
                                                             : BoxAnswer::NotShown;
}

}  // namespace kit::detail
