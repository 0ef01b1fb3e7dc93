// Whether the program may start threads of its own. A web page has none unless its host sends
// cross-origin isolation, which most static hosts do not; work meant for a thread is done on the
// caller's then.
#pragma once

namespace kit {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreadsStart = false;
#else
inline constexpr bool kThreadsStart = true;
#endif

}  // namespace kit
