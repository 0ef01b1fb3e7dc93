// Millisecond clock (readings limited to 31 bits) and a 1 ms sleep. Tests swap in a clock they
// drive: then sleeping advances that clock instead of waiting.
#pragma once

namespace kit {

int GetNowMs();
void SleepMs(int ms);

void UseTestClock(bool enabled);
void SetTestClock(int ms);
void AdvanceTestClock(int ms);
// How many sleeps the test clock has taken, ever: each would be a wake-up of a real thread.
int TestClockSleeps();

}  // namespace kit
