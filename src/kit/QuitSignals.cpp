// SIGINT and SIGTERM ask the game to quit. The handlers stay for the whole life of the process:
// a signal that comes while the game saves and shuts down must not kill it half-way.
#include "kit/QuitSignals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

#include "kit/Kit.h"

namespace kit {

namespace {

volatile std::sig_atomic_t g_quitSignalled = 0;
std::atomic<bool> g_installed{false};

extern "C" void OnQuitSignal(int) {
    g_quitSignalled = 1;
}

}  // namespace

void CatchQuitSignals() {
    if (g_installed.exchange(true)) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

namespace detail {

bool QuitSignalled() {
    return g_quitSignalled != 0;
}

void ForgetQuitSignal() {
    g_quitSignalled = 0;
}

}  // namespace detail

}  // namespace kit
