// Placeholder until the window and back buffer land.
#include "kit/Kit.h"
namespace kit {
namespace { bool g_up = false; bool g_headless = false; }
bool Init(const Config& c) { g_up = true; g_headless = c.headless; return true; }
void Shutdown() { g_up = false; }
bool IsInitialised() { return g_up; }
bool IsHeadless() { return g_headless; }
int ProcessMessages() { return 0; }
bool IsWindowActive() { return true; }
void SetWindowActiveForTest(bool) {}
void Present() {}
void ClearBackBuffer() {}
bool ReadBackBuffer(std::uint32_t*) { return false; }
bool WritePng(const std::string&, const std::uint32_t*, int, int) { return false; }
bool ReadPng(const std::string&, std::uint32_t**, int*, int*) { return false; }
void FreePixels(std::uint32_t*) {}
}  // namespace kit
