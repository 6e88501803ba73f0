#pragma once
// The first processor's card transactions of one merchant, one row per
// transaction, read from the transaction database for a date range. The
// server always loads from its own database: a report query to itself would
// wait on its own request loop.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quorlen {

// One row: its 0-based load position and 50 text slots, numbered 1 to 50.
struct ReportRecord {
  int RowNumber = 0;
  std::array<std::string, 50> Slots;

  std::string& Slot(int n) { return Slots.at(static_cast<size_t>(n - 1)); }
  const std::string& Slot(int n) const { return Slots.at(static_cast<size_t>(n - 1)); }
};

// Slot numbers of the fields the rows fill so far.
enum TReportSlot : int {
  rsTranType = 2,
  rsAccount = 4,
  rsActionCode = 12,
  rsApprovalCode = 13,
  rsReceiptNo = 17,
  rsMerchantID = 32,
  rsBankID = 33,
};

class TReportDetailItems {
 public:
  // The first merchant of the merchant settings.
  TReportDetailItems();

  // Replaces the rows with those of the filter; only "Date Range" (any case)
  // selects by date, from 00:00:00 of the start date to 23:59:59 of the end
  // date. A database error raises.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void LoadFromDatabase(const std::string& kind, const std::vector<std::string>& batches,
                        const LocalDateTime& startDate, const LocalDateTime& endDate);

  // The display name of a stored transaction type code; empty for codes it does not name.
  static std::string TranTypeName(const std::string& code);

  int Count() const { return static_cast<int>(rows_.size()); }
  const ReportRecord& Row(int index) const { return *rows_.at(static_cast<size_t>(index)); }
  void ClearRows() { rows_.clear(); }

  std::string MerchantID;
  std::string BankID;

 private:
  std::vector<std::unique_ptr<ReportRecord>> rows_;
};

}  // namespace quorlen
