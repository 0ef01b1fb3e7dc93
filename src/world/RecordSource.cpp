#include "world/RecordSource.h"

namespace {
// Wiring from the statistics, not part of the sea: a reset leaves it.
RecordReader recordReader = nullptr;
}  // namespace

void LendRecord(RecordReader reader) {
    recordReader = reader;
}

double LentRecord() {
    return recordReader != nullptr ? recordReader() : 0.0;
}
