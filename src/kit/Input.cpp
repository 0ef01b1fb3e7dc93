// Placeholder until input lands.
#include "kit/Input.h"
namespace kit {
bool GetKeyboardState(unsigned char keys[256]) { for (int i = 0; i < 256; ++i) keys[i] = 0; return true; }
int GetPadCount() { return 0; }
bool GetPadState(PadState*) { return false; }
void SetTestKey(int, bool) {}
void ClearTestKeys() {}
void SetTestKeyboardAvailable(bool) {}
void SetTestPad(bool, const PadState&) {}
int ScaleAxis(int) { return 0; }
}  // namespace kit
