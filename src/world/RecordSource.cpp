#include "world/RecordSource.h"

namespace {
// A loan from the statistics, not part of the sea: the lender withdraws it, so a reset leaves it.
const double* lentRecord = nullptr;
}  // namespace

void LendRecord(const double* record) {
    lentRecord = record;
}

void WithdrawRecord(const double* record) {
    if (lentRecord == record) {
        lentRecord = nullptr;
    }
}

double LentRecord() {
    return lentRecord != nullptr ? *lentRecord : 0.0;
}
