// Internal to the kit: SIGINT, SIGTERM and SIGHUP as quit requests, caught by our own handlers so
// that SDL never puts the default (killing) handlers back while the game is still saving.
#pragma once

namespace kit::detail {

// True once a quit signal has arrived since the process started or the kit last shut down.
bool QuitSignalled();
// Shutdown forgets a signal already acted on, so that a later Init starts afresh.
void ForgetQuitSignal();

}  // namespace kit::detail
