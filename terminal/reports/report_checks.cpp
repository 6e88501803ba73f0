/*
 * Picks the check rows out of the transaction detail and gives them out as a cursor, a report file
 * and a 40-column text. Load copies ten texts of each kept row, masks the account on the way in
 * and then drops the detail. The file and the text both read the rows through GetItem, which
 * refills one shared cursor, so building either of them overwrites a cursor that a caller still
 * holds.
 */
#include "terminal/reports/report_checks.h"

#include <algorithm>
#include <iterator>

#include "common/base/text_helpers.h"
#include "common/reports/report_text_line.h"
#include "terminal/reports/report_file_reader.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {

// The type names the report keeps, compared exactly.
constexpr const char* kCheckTypes[] = {"eCheck Verify", "eCheck Override", "eCheck Void", "eCheck Deposit",
                                       "CH Verification"};

// The detail text of each of the report's texts.
constexpr TDetailColumn kSources[ccColumnCount] = {
    dcTRANTYPE, dcCHECK_ACCOUNTNO, dcCHECK_CHECKNO, dcAPPROVEDAMOUNT, dcAPPROVALCODE,
    dcKEYED,    dcCLERKID,         dcRECEIPTNO,     dcDATE,           dcTIME,
};

// The columns of the text: start, width and heading.
struct TTextCell {
  int Start;
  int Width;
  const char* Heading;
};
// Each cell starts two columns after the one before it ends, which leaves one blank between them:
// Type fills 1 to 10 and the amount starts at 12. Time starts at 36 and ends at 40, the full
// width, so widening a cell means taking columns from another.
constexpr TTextCell kTypeCell{1, 10, "Type"}, kAmountCell{12, 7, "Amount$"}, kRsltCell{20, 4, "Rslt"},
    kInputCell{25, 1, "K"}, kDateCell{27, 8, "Date"}, kTimeCell{36, 5, "Time"};

}  // namespace

bool TReportChecks::IsCheckType(const std::string& typeName) {
  return std::any_of(std::begin(kCheckTypes), std::end(kCheckTypes),
                     [&](const char* name) { return typeName == name; });
}

void TReportChecks::Load(const std::string& kind, const std::vector<std::string>& batches,
                         const LocalDateTime& startDate, const LocalDateTime& endDate) {
  if (!MerchantID.empty()) detail_.MerchantID = MerchantID;
  detail_.Load(kind, batches, startDate, endDate);
  // Comes after the detail's load, so a load that raises keeps the earlier rows.
  Clear();
  for (int i = 0; i < detail_.Count(); ++i) {
    const TReportDetailItemsColumn& detail = detail_.GetColumn(i);
    if (!IsCheckType(detail[dcTRANTYPE])) continue;
    ReportRecord& row = rows_.emplace_back();
    // Numbered by place among the kept rows, not in the detail: check rows at 2, 5 and 9 there
    // become 0, 1 and 2.
    row.RowNumber = static_cast<int>(rows_.size()) - 1;
    // kSources is read in step with TCheckColumn, so the two orders have to match. Text c goes to
    // slot c + 1, and GetItem reads it back with the same shift.
    for (int c = 0; c < ccColumnCount; ++c) {
      const std::string& text = detail[kSources[c]];
      // Masking here covers the cursor, the file and the text at once; none of them masks again.
      row.SetSlot(c + 1, c == ccAccount ? MaskAccount(text) : text);
    }
  }
  detail_.ClearRows();
}

const TReportChecksColumn& TReportChecks::GetItem(int index) {
  column_.Clear();
  if (index < 0 || index >= Count()) return column_;
  const ReportRecord& row = rows_[static_cast<size_t>(index)];
  for (int c = 0; c < ccColumnCount; ++c) column_.Texts[static_cast<size_t>(c)] = row.Slot(c + 1);
  return column_;
}

std::string TReportChecks::WriteCsvFile(const std::string& heading) {
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    // The fields are copied out of the shared cursor before the next row refills it. Amount, date
    // and time are formatted here because the rows keep the detail's own texts.
    const TReportChecksColumn& row = GetItem(i);
    return {
        TranTypeShortName(row[ccTranType]),
        row[ccAccount],
        row[ccCheckNo],
        FormatPennies(row[ccAmount]),
        row[ccRespCode],
        row[ccInputType],
        row[ccClerk],
        row[ccReceipt],
        FormatDateMMDDYY(row[ccDate]),
        FormatTimeHHNNSS(row[ccTime]),
        heading,
    };
  });
}

bool TReportChecks::BuildTextReport(std::vector<std::string>& lines, const std::string& heading) {
  AppendReportHead(lines, "Check Detail", heading);
  lines.push_back("");
  lines.push_back(kReportDashLine);
  TReportTextLine columns;
  for (const TTextCell& cell : {kTypeCell, kAmountCell, kRsltCell, kInputCell, kDateCell, kTimeCell}) {
    columns.Put(cell.Start, cell.Width, cell.Heading);
  }
  lines.push_back(columns.Text());
  lines.push_back(kReportDashLine);
  // With no rows, the head and the column headings still stand.
  for (int i = 0; i < Count(); ++i) {
    const TReportChecksColumn& row = GetItem(i);
    TReportTextLine line;
    // A text wider than its cell is cut: the time "14:05:09" shows as "14:05" in its five columns.
    line.Put(kTypeCell.Start, kTypeCell.Width, TranTypeShortName(row[ccTranType]));
    // The amount starts at its column like the other texts, but is never cut.
    line.Put(kAmountCell.Start, kAmountCell.Width,
             TReportTextLine::FitMoney(FormatPennies(row[ccAmount]), kAmountCell.Width))
        .Put(kRsltCell.Start, kRsltCell.Width, row[ccRespCode])
        .Put(kInputCell.Start, kInputCell.Width, row[ccInputType])
        .Put(kDateCell.Start, kDateCell.Width, FormatDateMMDDYY(row[ccDate]))
        .Put(kTimeCell.Start, kTimeCell.Width, FormatTimeHHNNSS(row[ccTime]));
    lines.push_back(line.Text());
  }
  return true;
}

}  // namespace quorlen
