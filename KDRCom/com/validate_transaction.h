#pragma once
// CValidateTransaction: the check of a host answer against the newest stored
// row of the first processor, before the answer is stored. It recognises the
// two ways in which the host and KdrCom lose step: the host's batch total
// lacking exactly what the previous transaction moved (-3003: the host
// reversed it, or started its running total again), and an "AP DUPE" answer
// for an item the database does not hold as approved (-3005). Amounts are
// compared without their signs, in the direction each kind moves the batch.
//
// An answer that merely resembles the last row (its date and time to the
// second, batch and amount, as a fast host gives two sales of one amount) is
// this request's answer: the fields compared cannot tell a repeat from a new
// answer, and sending the request again on that guess charges twice. What
// reaches the check is the request's own: the link sets aside what waits
// before a request, drops a line whose request went unanswered, and passes
// over a frame whose echoed fields name another request (for a sale, an item
// number the batch already holds), so nothing earlier is checked as its answer.
//
// Every reader opens its own connection to the transaction database. A
// database that cannot be read (busy, broken, a column missing) raises; the
// caller decides what that means for the transaction.
#include <cstdint>
#include <optional>

#include "linkservers/support/local_database.h"
#include "linkservers/support/tran_data.h"

namespace quorlen {

// Internal result codes of the validation.
inline constexpr int kPreviousTranReversed = -3003;
inline constexpr int kDupeNotStored = -3005;

class CValidateTransaction {
 public:
  virtual ~CValidateTransaction() = default;

  // 0, kPreviousTranReversed or kDupeNotStored for the
  // row built from the host's answer (not yet stored); the last row it was
  // checked against goes to `last` when given.
  int Validate(const CTranData& current, CTranData* last = nullptr);

  // The newest stored row of processor 1, its encrypted columns decrypted;
  // false, with `row` cleared, when there is none.
  bool GetLastTran(CTranData& row);
  // The same for the newest approved row of processor 1 among the newest 200 ids.
  bool GetLastApprovedTran(CTranData& row);

  int CheckTransaction(const CTranData& last, const CTranData& current);
  // Whether the host's batch total follows from the last row's. `difference`
  // (expected total - reported total) is set only when a total was computed.
  bool ValidateBatchAmt(const CTranData& last, const CTranData& current, std::optional<std::int64_t>& difference);
  bool IsApDupe(const CTranData& current);
  // Whether the host's total lacks exactly what the approved last row moved it by.
  bool IsPrevTranReversed(const CTranData& last, const CTranData& current,
                          const std::optional<std::int64_t>& difference);
  bool IsDupeNotStored(const CTranData& last, const CTranData& current);

  // Whether a void row cancelled an approved return of the same batch, item,
  // merchant, bank and masked account.
  static bool IsVoidOfApprovedReturn(CQVDatabase& database, const CTranData& row);

 private:
  bool ReadRow(const std::string& query, CTranData& row);
};

}  // namespace quorlen
