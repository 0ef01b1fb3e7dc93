// SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the game to quit. The handlers stay for
// the whole life of the process: a signal that comes while the game saves and shuts down must not
// kill it half-way. SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or past the file
// size limit then fails with EPIPE or EFBIG, which the writer handles as any failed write.
#include "kit/QuitSignals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

#include "kit/Kit.h"
#include "kit/KitState.h"

namespace kit {

namespace {

extern "C" void OnQuitSignal(int) {
    detail::g_kit.quitSignals.signalled = 1;
}

}  // namespace

void CatchQuitSignals() {
    if (detail::g_kit.quitSignals.installed.exchange(true)) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int quit : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(quit, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int harmless : {SIGPIPE, SIGXFSZ}) {
        sigaction(harmless, &ignore, nullptr);
    }
}

namespace detail {

bool QuitSignalled() {
    return detail::g_kit.quitSignals.signalled != 0;
}

void ForgetQuitSignal() {
    detail::g_kit.quitSignals.signalled = 0;
}

}  // namespace detail

}  // namespace kit
