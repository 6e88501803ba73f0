#pragma once
// The gift-card liability: one row per gift account with what was issued,
// redeemed, voided, adjusted and returned in the period and the account's
// last known balance. The rows keep the full account; the report file and
// the text mask it.
#include <array>
#include <string>
#include <vector>

#include "common/store/gift_detail_items.h"
#include "platform/clock.h"

namespace quorlen {

// Positions of a liability row's texts (the report templates' Account,
// IssueDate, IssueAmt, RedeemAmt, VoidAmt, AdjustAmt, ReturnAmt, BalanceAmt).
// The amounts are signed whole cents as plain decimal text ("-1250").
enum TGCLiabilityText {
  glAccount = 0, glIssueDate, glIssued, glRedeemed, glVoided, glAdjusted, glReturned, glBalance, glTextCount
};

using TGCLiabilityRow = std::array<std::string, glTextCount>;

class TReportGCLiability {
 public:
  // Loads the own detail list with the arguments, sorts it by account, date
  // and time, and sums each account's approved rows. Rows without an account
  // make no row. Raises what the detail load raises (the rows are kept
  // then), and EQuorlenError for an amount SignedCents cannot read (the rows
  // of the accounts before it stay).
  void Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
            const LocalDateTime& from, const LocalDateTime& to);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  const TGCLiabilityRow& Row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  // Why the detail list's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return detail_.ErrorText(); }

  // A new report file of 9 fields per row (the selection text last); the
  // caller deletes it. File errors raise.
  std::string WriteCsvFile(const std::string& selection);
  // Appends "Quorlen Gift Card Liability" as 40-column text. Always true.
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& selection);

  // An amount as the rows hold it: digits alone are positive, a leading or
  // a trailing '-' makes them negative, a trailing '+' is dropped; empty is
  // 0. Anything else, or a value beyond 32 bits, raises EQuorlenError.
  static int SignedCents(const std::string& amount);

 private:
  TReportGCDetailItems detail_;
  std::vector<TGCLiabilityRow> rows_;
};

}  // namespace quorlen
