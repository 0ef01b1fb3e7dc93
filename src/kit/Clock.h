// Millisecond clock (readings limited to 31 bits) and a 1 ms sleep. Tests swap in a clock they
// drive (kit/TestHooks.h): then sleeping advances that clock instead of waiting.
#pragma once

namespace kit {

int GetNowMs();
void SleepMs(int ms);

}  // namespace kit
