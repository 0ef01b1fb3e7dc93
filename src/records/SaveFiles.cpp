// Placeholder until the save files land.
#include "records/SaveFiles.h"
void LoadStats(CPLStats&) {}
void SaveStats(const CPLStats&) {}
void LoadItems() {}
void SaveItems() {}
std::vector<std::string> SplitText(const std::string& text, const std::string&) { return {text}; }
double ParseDouble(const std::string&) { return 0.0; }
int ParseInt(const std::string&) { return 0; }
void UpdateSaves() {}
void FinishSaves() {}
