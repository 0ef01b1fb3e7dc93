// Placeholder until message boxes land.
#include "kit/MessageBox.h"
namespace kit {
namespace { std::vector<CapturedBox> g_boxes; }
void ShowErrorBox(const std::string& c, const std::string& t, bool o) { g_boxes.push_back({c, t, o}); }
void CaptureBoxes(bool) {}
const std::vector<CapturedBox>& CapturedBoxes() { return g_boxes; }
void ClearCapturedBoxes() { g_boxes.clear(); }
}  // namespace kit
