// Placeholder until the clock lands.
#include "kit/Clock.h"
namespace kit {
int GetNowMs() { return 0; }
void SleepMs(int) {}
void UseTestClock(bool) {}
void SetTestClock(int) {}
void AdvanceTestClock(int) {}
}  // namespace kit
