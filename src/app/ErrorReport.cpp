// Placeholder until error reports land.
#include "app/ErrorReport.h"
#include "kit/MessageBox.h"
void ReportError(const std::string& message) { kit::ShowErrorBox("Error!!", "★実行エラー★\n " + message, true); }
std::string NumberToText(std::int32_t value, std::int32_t) { return std::to_string(value); }
