// The two save files: ./save/stats.dat (the record) and ./save/items.dat (one soul per line).
#pragma once
#include <string>
#include <vector>

class CPLStats;

void LoadStats(CPLStats& stats);
void SaveStats(const CPLStats& stats);
void LoadItems();
void SaveItems();

std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters);
// Stream-extraction number reading in the classic locale; an empty or non-numeric field reads 0.
double ParseDouble(const std::string& text);
int ParseInt(const std::string& text);

// Once per frame: rewrites the items file soon after a new soul has joined the world, so a
// crash loses no soul.
void UpdateSaves();
// At shutdown, after SaveItems: waits for any write still under way.
void FinishSaves();
