#pragma once
// The batch total analysis: the host's running batch total, item by item,
// against the sum of the approved items the transaction store holds for the
// same batch. Each mismatch becomes a finding that names its likely cause and
// tells the clerk what to do: return money to a card, charge a card again, or
// nothing. A mismatch no check explains is still reported ("Unknown"), so the
// report never hides a discrepancy.
//
// The rows keep the card numbers as the detail holds them; everything that
// leaves the class (the cursor that the grid shows, the report file, the
// action texts) carries them masked to the first six and last four digits.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "platform/clock.h"

namespace quorlen {

// Positions of the 26 texts of a finding (row and cursor alike): the
// mismatching item, the expected batch total and the difference, the finding
// and its action, then the related item under the same eleven captions.
enum TAnalysisColumn : int {
  acTranType = 0, acAccount, acVerbiage, acItemNum, acBatchNum, acDate, acTime, acAmount, acBatchAmount,
  acApprovalCode, acReceiptNo, acExpected, acDifference, acFinding, acAction,
  acRelatedTranType, acRelatedAccount, acRelatedVerbiage, acRelatedItemNum, acRelatedBatchNum, acRelatedDate,
  acRelatedTime, acRelatedAmount, acRelatedBatchAmount, acRelatedApprovalCode, acRelatedReceiptNo,
  acColumnCount
};

// The eleven texts that describe one item.
inline constexpr int kAnalysisItemTexts = 11;

// The row cursor: the 26 texts of one finding.
class TReportAnalysisColumn {
 public:
  void Clear() { Texts.fill(std::string()); }
  const std::string& operator[](TAnalysisColumn c) const { return Texts[c]; }

  std::array<std::string, acColumnCount> Texts;
};

// The finding under construction: what the checks write.
struct TAnalysisFinding {
  std::string Finding;
  std::string Action;
  std::array<std::string, kAnalysisItemTexts> Related;
};

class TReportAnalysis {
 public:
  // Replaces the findings with those of the first merchant's detail for the
  // filter ("Date Range" or "Batch Number(s)"). Raises what the detail's
  // load raises, and the conversion error of an approved amount (or, in the
  // duplicate check, an item number) that is not a whole number; the
  // findings found until then stay.
  void Load(const std::string& kind, const std::vector<std::string>& batches, const LocalDateTime& startDate,
            const LocalDateTime& endDate);
  void Clear() { rows_.clear(); }
  int Count() const { return static_cast<int>(rows_.size()); }
  // Why the detail's load from the server gave no rows; empty after a load that succeeded.
  const std::string& ErrorText() const { return detail_.ErrorText(); }
  // The position of a finding's mismatching item in the sorted detail.
  int ItemIndex(int index) const { return rows_.at(static_cast<size_t>(index)).RowNumber; }

  // The cursor filled from the finding, card numbers masked; all empty for
  // an index outside the findings. The same object every time: the next call
  // overwrites it.
  const TReportAnalysisColumn& GetItem(int index);
  // A new report file of the findings: the 26 texts as the cursor gives them,
  // dates "MM/DD/YY" and times "hh:nn:ss", then the heading. The caller
  // deletes it. File errors raise.
  std::string WriteCsvFile(const std::string& heading);

  // The checks of a mismatch at detail item i, given the running sum. Each is
  // true when it explains the mismatch and has then filled the finding; false
  // leaves the finding as it was. They read the detail of the last load.
  void ClearFinding();
  bool CheckPreviousDuplicates(int64_t runningSum, int i);
  bool CheckRollback(int64_t runningSum, int i);
  bool CheckPhantomWithApDupe(int64_t runningSum, int i);
  bool CheckDuplicate(int64_t runningSum, int i);
  bool CheckIncompleteBatch(int64_t runningSum, int i);
  bool CheckPhantom(int64_t runningSum, int i);
  const TAnalysisFinding& Finding() const { return finding_; }

 private:
  // Runs the checks in their order; false when the mismatch needs no row.
  bool ExplainMismatch(int64_t runningSum, int i);
  void AddFinding(int i, int64_t runningSum, int64_t hostAmount);
  bool IsApproved(int k) const;
  int PreviousApproved(int i) const;
  std::string Text(int k, TReportSlot slot) const;
  void SetRelatedItem(int k);

  TReportDetailItems detail_;
  std::vector<ReportRecord> rows_;
  TAnalysisFinding finding_;
  TReportAnalysisColumn column_;
};

}  // namespace quorlen
