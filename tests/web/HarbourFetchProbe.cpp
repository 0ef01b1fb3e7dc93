// A page's side of the harbour exchange alone, for the browser test (tests/web/harbour.mjs): it
// posts souls (one, or as many as its second argument says) to the harbour its first argument
// names and fetches the souls back, polling
// each exchange once an animation frame as the game's client does, and writes what came back
// to the console, one line each.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "seaclient/HarbourHttp.h"

namespace {

struct Probe {
    std::string harbour;
    int souls = 1;
    int step = 0;
    std::unique_ptr<seaclient::HttpCall> call;
};

// Souls a boat could leave, 300 pixels apart from x 1000, with the value one is born with.
std::string PostBody(int souls) {
    std::string list;
    for (int i = 0; i < souls; ++i) {
        const double x = 1000.0 + 300.0 * i;
        char soul[96];
        std::snprintf(soul, sizeof soul, R"(%s{"x":%g,"y":400,"type":0,"value":%.17g})",
                      i == 0 ? "" : ",", x, x / 16.0 / 500.0 + 1.0);
        list += soul;
    }
    return R"({"player":"0123456789abcdef0123456789abcdef","souls":[)" + list + "]}";
}

void Say(const char* what, const seaclient::HttpAnswer& answer) {
    std::printf("%s %d %s%s\n", what, answer.status,
                answer.status == 0 ? answer.failure.c_str() : answer.body.c_str(),
                answer.retryAfterSeconds > 0 ? " (retry after)" : "");
    std::fflush(stdout);
}

void Frame(void* data) {
    auto& probe = *static_cast<Probe*>(data);
    const seaclient::HttpLimits limits;
    if (!probe.call) {
        if (probe.step == 0) {
            probe.call = std::make_unique<seaclient::HttpCall>("POST", probe.harbour + "/v1/souls",
                                                               PostBody(probe.souls), limits);
        } else if (probe.step == 1) {
            probe.call = std::make_unique<seaclient::HttpCall>(
                "GET", probe.harbour + "/v1/souls?from=0&to=4096", "", limits);
        } else {
            std::puts("probe done");
            std::fflush(stdout);
            emscripten_cancel_main_loop();
            return;
        }
    }
    if (const auto answer = probe.call->Poll()) {
        Say(probe.step == 0 ? "post" : "fetch", *answer);
        probe.call.reset();
        ++probe.step;
    }
}

}  // namespace

int main(int argc, char** argv) {
    static Probe probe;
    probe.harbour = argc > 1 ? argv[1] : "";
    probe.souls = argc > 2 ? std::atoi(argv[2]) : 1;
    emscripten_set_main_loop_arg(Frame, &probe, 0, false);
    return 0;
}
