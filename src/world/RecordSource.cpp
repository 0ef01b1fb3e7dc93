#include "world/RecordSource.h"

namespace {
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
