// Reporting a failure the game survives.
#pragma once
#include <string>

// Error sound, then a modal error box; the caller carries on. While reports are gathered (the
// start-up) they wait to be shown together. A message already shown this run is not shown
// again, only logged: a fault met at every boat would otherwise stop every boat.
void ReportError(const std::string& message);

// From here on, reports wait for ShowGatheredReports: one sound and one box lists them all.
void GatherReports();
void ShowGatheredReports();

// Forgets the messages shown, as at program start.
void ResetErrorReports();
