// Internal to the kit: a failed SDL call leaves its cause in the log, so that an error box the
// player reports can be explained.
#pragma once

namespace kit::detail {

// Logs "<call> failed: <SDL_GetError()>".
void LogSdlFailure(const char* call);

}  // namespace kit::detail
