// Placeholder until input state lands.
#include "app/InputState.h"
std::int32_t g_keyHold[256];
std::int32_t g_padHold[32];
std::int32_t g_lastDevice = 0;
int UpdateInput() { return 0; }
void ResetInput() {}
int PadAngle(int, int, int) { return -1; }
