#include "terminal/reports/report_analysis.h"

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

constexpr const char* kApproved = "000";
constexpr const char* kVerification = "CH Verification";
constexpr const char* kVoid = "CC Void";
constexpr const char* kApDupe = "AP DUPE";
constexpr const char* kDoNothing = "Do nothing";

// The detail slots of the eleven texts that describe an item, in the order
// of the finding's texts 0 to 10 and 15 to 25.
constexpr TReportSlot kItemSlots[kAnalysisItemTexts] = {
    rsTranType, rsAccount,     rsVerbiage,     rsItemNum,   rsBatchNum, rsDate,
    rsTime,     rsApprovedAmount, rsBatchAmount, rsApprovalCode, rsReceiptNo,
};

// The texts that a report's reader sees as dates and as times.
constexpr bool IsDateText(int c) { return c == acDate || c == acRelatedDate; }
constexpr bool IsTimeText(int c) { return c == acTime || c == acRelatedTime; }
constexpr bool IsAccountText(int c) { return c == acAccount || c == acRelatedAccount; }

// A text of the related item, by its finding column.
std::string& Related(TAnalysisFinding& finding, TAnalysisColumn c) {
  return finding.Related[static_cast<size_t>(c - acRelatedTranType)];
}

// Two rows that carry one host answer (approval code, item number, time,
// batch total and action code) for two different cards: one answer written
// twice.
bool OneAnswerForTwoCards(const ReportRecord& a, const ReportRecord& b) {
  for (TReportSlot slot : {rsApprovalCode, rsItemNum, rsTime, rsBatchAmount, rsActionCode})
    if (a.Slot(slot) != b.Slot(slot)) return false;
  return a.Slot(rsAccount) != b.Slot(rsAccount);
}

// A text that must be a whole number: the conversion error otherwise.
int64_t StrictInteger(const std::string& text) {
  int32_t value = 0;
  if (!TryTextToInt(text, value)) throw EQuorlenError("'" + text + "' is not a valid integer value");
  return value;
}

// A text read as a whole number, or `fallback` when it is not one.
int64_t IntegerOr(const std::string& text, int64_t fallback) {
  int32_t value = 0;
  return TryTextToInt(text, value) ? value : fallback;
}

}  // namespace

void TReportAnalysis::Load(const std::string& kind, const std::vector<std::string>& batches,
                           const LocalDateTime& startDate, const LocalDateTime& endDate) {
  // Cleared first, so a detail load that fails leaves no findings of an
  // earlier range behind.
  Clear();
  detail_.Load(kind, batches, startDate, endDate);
  detail_.Sort(16, 17, 8);

  std::string previousBatch = " ";
  int64_t runningSum = 0;
  bool firstApproved = true;
  for (int i = 0; i < detail_.Count(); ++i) {
    if (!IsApproved(i)) continue;
    const std::string batch = Text(i, rsBatchNum);
    if (batch != previousBatch) runningSum = 0;
    previousBatch = batch;
    runningSum += StrictInteger(Text(i, rsApprovedAmount));
    const int64_t hostAmount = SignedTextToInt(Text(i, rsBatchAmount));
    if (hostAmount == runningSum) {
      firstApproved = false;
      continue;
    }
    // The range may start inside a batch, so the host total of its first
    // item holds items that lie before the range: only a starting point.
    if (!firstApproved && ExplainMismatch(runningSum, i)) AddFinding(i, runningSum, hostAmount);
    firstApproved = false;
    runningSum = hostAmount;
  }
}

bool TReportAnalysis::ExplainMismatch(int64_t runningSum, int i) {
  ClearFinding();
  if (CheckPreviousDuplicates(runningSum, i)) return false;
  if (CheckRollback(runningSum, i) || CheckPhantomWithApDupe(runningSum, i) || CheckDuplicate(runningSum, i) ||
      CheckIncompleteBatch(runningSum, i) || CheckPhantom(runningSum, i)) {
    return true;
  }
  // Nothing explains it: reported all the same, with nothing to do on a guess.
  ClearFinding();
  finding_.Finding = "Unknown";
  finding_.Action = kDoNothing;
  return true;
}

void TReportAnalysis::AddFinding(int i, int64_t runningSum, int64_t hostAmount) {
  ReportRecord& row = rows_.emplace_back();
  row.RowNumber = i;
  for (int c = 0; c < kAnalysisItemTexts; ++c) row.SetSlot(c + 1, Text(i, kItemSlots[c]));
  row.SetSlot(acExpected + 1, std::to_string(runningSum));
  row.SetSlot(acDifference + 1, std::to_string(hostAmount - runningSum));
  row.SetSlot(acFinding + 1, finding_.Finding);
  row.SetSlot(acAction + 1, finding_.Action);
  for (int c = 0; c < kAnalysisItemTexts; ++c) row.SetSlot(acRelatedTranType + c + 1, finding_.Related[c]);
}

void TReportAnalysis::ClearFinding() {
  finding_.Finding.clear();
  finding_.Action.clear();
  for (std::string& text : finding_.Related) text.clear();
}

bool TReportAnalysis::IsApproved(int k) const {
  const ReportRecord& row = detail_.Row(k);
  return row.Slot(rsActionCode) == kApproved && row.Slot(rsTranType) != kVerification;
}

int TReportAnalysis::PreviousApproved(int i) const {
  for (int k = i - 1; k >= 0; --k)
    if (IsApproved(k)) return k;
  return -1;
}

std::string TReportAnalysis::Text(int k, TReportSlot slot) const { return std::string(detail_.Row(k).Slot(slot)); }

void TReportAnalysis::SetRelatedItem(int k) {
  for (int c = 0; c < kAnalysisItemTexts; ++c) finding_.Related[c] = Text(k, kItemSlots[c]);
}

bool TReportAnalysis::CheckPreviousDuplicates(int64_t, int i) {
  if (i < 2) return false;
  if (!OneAnswerForTwoCards(detail_.Row(i - 1), detail_.Row(i - 2))) return false;
  SetRelatedItem(i - 1);
  return true;
}

// The host's total at i lacks exactly the amount of the previous item j,
// whose number i follows: j was taken back at the host after it was saved
// here. The confirming walk goes over the approved rows after j up to i,
// adding each one's amount, and stops there: the host's total at the first
// of them (i itself, j being the nearest approved item before i) must then
// be j's host total plus the amounts passed, unless the host dropped j. So,
// once the amounts say so, it reports whenever j's amount is not zero.
bool TReportAnalysis::CheckRollback(int64_t runningSum, int i) {
  const int j = PreviousApproved(i);
  if (j < 0) return false;
  const int64_t amountOfJ = SignedTextToInt(Text(j, rsApprovedAmount));
  const int64_t hostAmount = SignedTextToInt(Text(i, rsBatchAmount));
  if (hostAmount - runningSum != -amountOfJ) return false;
  if (Text(i, rsVerbiage) == kApDupe || Text(j, rsVerbiage) == kApDupe) return false;
  int32_t itemOfI = 0, itemOfJ = 0;
  if (!TryTextToInt(Text(i, rsItemNum), itemOfI) || !TryTextToInt(Text(j, rsItemNum), itemOfJ) ||
      static_cast<int64_t>(itemOfI) != static_cast<int64_t>(itemOfJ) + 1) {
    return false;
  }
  int first = -1;
  int64_t passed = 0;
  for (int k = j + 1; k <= i; ++k) {
    if (!IsApproved(k)) continue;
    if (first < 0) first = k;
    passed += SignedTextToInt(Text(k, rsApprovedAmount));
  }
  if (first < 0 ||
      SignedTextToInt(Text(first, rsBatchAmount)) == SignedTextToInt(Text(j, rsBatchAmount)) + passed) {
    return false;
  }
  finding_.Finding = "Rollback - Item# " + Text(j, rsItemNum) + " was saved locally but not at the host";
  finding_.Action = "Charge card again.  CC# " + MaskAccountMiddle(Text(j, rsAccount)) + "  Exp " + Text(j, rsExp) +
                    "  " + FormatPennies(Text(j, rsApprovedAmount)) + "  Receipt# " + Text(j, rsReceiptNo);
  SetRelatedItem(j);
  return true;
}

bool TReportAnalysis::CheckPhantomWithApDupe(int64_t, int i) {
  const int j = PreviousApproved(i);
  if (j < 0 || Text(j, rsVerbiage) != kApDupe) return false;
  // Another approved row of j's item number earlier in the batch holds the
  // item locally, so nothing is missing there.
  const std::string batch = Text(i, rsBatchNum);
  const std::string item = Text(j, rsItemNum);
  for (int k = j - 1; k >= 0 && Text(k, rsBatchNum) == batch; --k)
    if (Text(k, rsActionCode) == kApproved && Text(k, rsItemNum) == item) return false;
  finding_.Finding = "Phantom (With AP DUPE) - Item# " + item + " was saved at the host but not locally.";
  finding_.Action = "Return amount to card.  Batch# " + Text(j, rsBatchNum) + " Item# " + item + "  CC# " +
                    MaskAccountMiddle(Text(j, rsAccount)) + "  Exp " + Text(j, rsExp);
  SetRelatedItem(j);
  return true;
}

bool TReportAnalysis::CheckDuplicate(int64_t, int i) {
  const int j = PreviousApproved(i);
  if (j < 0 || i + 1 >= detail_.Count() || !OneAnswerForTwoCards(detail_.Row(i), detail_.Row(j))) return false;
  int next = i + 1;
  while (next < detail_.Count() && !IsApproved(next)) ++next;
  if (next >= detail_.Count()) return false;

  const std::string account = MaskAccountMiddle(Text(i, rsAccount));
  if (StrictInteger(Text(next, rsItemNum)) == StrictInteger(Text(i, rsItemNum)) + 1) {
    // The host gave the duplicate no number of its own.
    finding_.Finding =
        "Duplicate (Not saved) - A transaction was written to the tran file with the previous items data.  "
        "The duplicate did NOT save at the host.";
    finding_.Action = "Charge again.   CC# " + account + "  Exp " + Text(i, rsExp) + "  Receipt# " +
                      Text(i, rsReceiptNo);
  } else {
    finding_.Finding =
        "Duplicate (Saved) - A transaction was written to the tran file with the previous items data.  "
        "The duplicate WAS saved at the host.";
    finding_.Action = kDoNothing;
  }
  finding_.Related = {};
  Related(finding_, acRelatedTranType) = "?";
  Related(finding_, acRelatedAccount) = Text(i, rsAccount);
  Related(finding_, acRelatedDate) = Text(j, rsDate);
  Related(finding_, acRelatedReceiptNo) = Text(i, rsReceiptNo);
  return true;
}

bool TReportAnalysis::CheckIncompleteBatch(int64_t, int i) {
  const int j = PreviousApproved(i);
  if (j < 0 || Text(i, rsBatchNum) == Text(j, rsBatchNum)) return false;
  finding_.Finding =
      "Incomplete Batch  - Initial batch amount greater than 0 and starts with Item# " + Text(i, rsItemNum);
  finding_.Action = kDoNothing;
  finding_.Related = {};
  return true;
}

bool TReportAnalysis::CheckPhantom(int64_t, int i) {
  const int j = PreviousApproved(i);
  if (j < 0) return false;
  const int64_t current = IntegerOr(Text(i, rsItemNum), -1);
  const int64_t previous = IntegerOr(Text(j, rsItemNum), -99);
  if (current == previous + 1 || current == previous || Text(i, rsTranType) == kVoid) return false;
  const std::string missing = PadLeft(std::to_string(previous + 1), '0', 4);
  const std::string batch = Text(i, rsBatchNum);
  const std::string date = Text(i, rsDate);
  finding_.Finding = "Phantom - Item # " + missing + " saved at the host but not locally in the transaction file";
  finding_.Action =
      "Return amount to card.  Contact Tarnwell to verify missing transaction information for Batch# " + batch +
      "  Item# " + missing + "  Date " + FormatDateMMDDYY(date);
  finding_.Related = {};
  Related(finding_, acRelatedItemNum) = missing;
  Related(finding_, acRelatedBatchNum) = batch;
  Related(finding_, acRelatedDate) = date;
  return true;
}

const TReportAnalysisColumn& TReportAnalysis::GetItem(int index) {
  column_.Clear();
  if (index < 0 || index >= Count()) return column_;
  const ReportRecord& row = rows_[static_cast<size_t>(index)];
  for (int c = 0; c < acColumnCount; ++c) {
    const std::string text(row.Slot(c + 1));
    column_.Texts[static_cast<size_t>(c)] = IsAccountText(c) ? MaskAccountMiddle(text) : text;
  }
  return column_;
}

std::string TReportAnalysis::WriteCsvFile(const std::string& heading) {
  return WriteReportFile(Count(), [&](int i) {
    const TReportAnalysisColumn& row = GetItem(i);
    std::vector<std::string> fields;
    fields.reserve(acColumnCount + 1);
    for (int c = 0; c < acColumnCount; ++c) {
      const std::string& text = row.Texts[static_cast<size_t>(c)];
      fields.push_back(IsDateText(c) ? FormatDateMMDDYY(text) : IsTimeText(c) ? FormatTimeHHNNSS(text) : text);
    }
    fields.push_back(heading);
    return fields;
  });
}

}  // namespace quorlen
