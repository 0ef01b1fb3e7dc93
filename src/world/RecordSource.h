// The boat's bonuses grow with the all-time record, which the statistics object keeps one layer
// up. The statistics lend a way to read their record; the world reads it without knowing who
// keeps it.
#pragma once

using RecordReader = double (*)();
// Wiring from the layer above, set once; a reset of the sea leaves it.
void LendRecord(RecordReader reader);
// The record as the lender reads it, or 0 when nothing is lent.
double LentRecord();
