// Placeholder until the statistics land.
#include "records/PLStats.h"
CPLStats* g_stats = nullptr;
CPLStats::CPLStats() {}
void CPLStats::Update() {}
