// The boat's bonuses grow with the all-time record, which the statistics object keeps one layer
// up. The statistics lend their record here; the world reads it without knowing who keeps it.
#pragma once

// Lends `record` until it is withdrawn; the newest lender wins.
void LendRecord(const double* record);
// Withdraws `record` if it is the one lent.
void WithdrawRecord(const double* record);
// The lent record, or 0 when none is lent.
double LentRecord();
