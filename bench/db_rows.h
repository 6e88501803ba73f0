#pragma once
// The rows the database writers store: seeded, the same for a writer and for
// the check that reads them back. Each row names its writer in CLERK ("W" and
// the writer's number) and its place in RECEIPTNO, so every row can be traced
// to the one value set it came from.
#include <cstdint>
#include <string>
#include <vector>

#include "common/store/qv_transaction_insert.h"

namespace quorlen::bench {

std::vector<TQVTransactionValues> WriterRows(uint64_t seed, int writer, int count);

std::string WriterClerk(int writer);

}  // namespace quorlen::bench
