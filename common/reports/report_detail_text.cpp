// The printed card transaction detail: 40 columns, two lines per row.
#include "common/base/text_helpers.h"
#include "common/reports/report_detail_items.h"
#include "common/reports/report_text_line.h"
#include "common/settings/settings_helpers.h"
#include "common/store/host_total_mark.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"

namespace quorlen {

namespace {

// One table of cells drives both the heading and the rows, so moving a cell moves both together.
struct TCell {
  int Start;
  int Width;
  const char* Heading;
  TDetailColumn Column;
};

// The first line of each row and the first heading line.
constexpr TCell kFirstLine[] = {
    {1, 8, "Type", dcTRANTYPE},      {11, 1, "K", dcKEYED},          {13, 3, "A", dcAVSRESULT},
    {15, 3, "C", dcCVV2RESULT},      {18, 4, "Item", dcITEMNUM},     {23, 5, "Batch", dcBATCHNUM},
    {30, 4, "Rslt", dcACTIONCODE},   {35, 6, "Appr", dcAPPROVALCODE},
};

std::string FirstLine(const TReportDetailItemsColumn& row) {
  TReportTextLine line;
  for (const TCell& cell : kFirstLine) {
    // The row's one-letter columns take one character; the heading's are wider.
    const int width = cell.Column == dcAVSRESULT || cell.Column == dcCVV2RESULT ? 1 : cell.Width;
    line.Put(cell.Start, width, row[cell.Column]);
  }
  return line.Text();
}

// The card code (columns 20-21) and the approved amount (22-29) touch, so widening either one
// overwrites the other.
std::string SecondLine(const TReportDetailItemsColumn& row) {
  const std::string batch = FormatPennies(row[dcBATCHAMOUNT]);
  const bool blankBatch = BatchAmountHidden(row);
  TReportTextLine line;
  line.Put(2, 17, MaskAccountMiddle(row[dcACCOUNT]))
      .Put(20, 2, DetailCardCode(row))
      .PutMoney(22, 8, DetailApprovedPennies(row));
  if (!blankBatch) line.PutMoney(31, 10, batch);
  return line.Text();
}

// The third line of a row of unknown outcome: its state, when it was made
// and its amount, which the Amount$ column leaves out; of a row the host's
// total lacked, its state and time.
std::string UnknownOutcomeLine(const TReportDetailItemsColumn& row) {
  // The time is cut to five characters to fit columns 24 to 28. DetailUnknownPennies is empty for
  // a row the host's total lacked, so its amount column stays blank.
  return TReportTextLine()
      .Put(2, 12, DetailResultText(row))
      .Put(15, 8, FormatDateMMDDYY(row[dcDATE]))
      .Put(24, 5, FormatTimeHHNNSS(row[dcTIME]).substr(0, 5))
      .PutMoney(31, 10, DetailUnknownPennies(row))
      .Text();
}

// The state note under a row, in lines within the page, each cut at a word end.
void AppendStateNote(std::vector<std::string>& lines, const TReportDetailItemsColumn& row) {
  constexpr std::size_t kIndent = 2;
  for (const std::string& piece : WrapAtWords(DetailStateNote(row), kReportDashLine.size() - kIndent)) {
    lines.push_back(std::string(kIndent, ' ') + piece);
  }
}

}  // namespace

bool IsUnknownOutcomeRow(const TReportDetailItemsColumn& row) { return IsUnknownOutcome(row[dcACTIONCODE]); }

// SettledBy counts only together with an unknown-outcome code; on other rows it is ignored.
bool IsSettledRow(const TReportDetailItemsColumn& row) { return IsUnknownOutcomeRow(row) && !row.SettledBy.empty(); }

// An unknown outcome that is not settled yet gets no note: the second test leaves such rows out
// whatever their verbiage says.
std::string DetailStateNote(const TReportDetailItemsColumn& row) {
  if (IsSettledRow(row)) return "settled by " + row.SettledBy;
  if (!IsUnknownOutcomeRow(row) && HostTotalLacks(row[dcVERBIAGE])) return kHostTotalLacksExplanation;
  return {};
}

// The order of the tests decides the text. A settled row also passes the unknown-outcome test, so
// it must be caught first; only a row that matches none shows its verbiage as stored.
std::string DetailResultText(const TReportDetailItemsColumn& row) {
  if (IsSettledRow(row)) return kSettledState;
  if (IsUnknownOutcomeRow(row)) return UnknownOutcomeStateName(UnknownOutcomeState(row[dcVERBIAGE]));
  if (HostTotalLacks(row[dcVERBIAGE])) return kHostTotalLacksState;
  return row[dcVERBIAGE];
}

// A settled row still answers true, because it has an unknown-outcome code by definition; it
// therefore keeps its third printed line.
bool DetailRowToSettle(const TReportDetailItemsColumn& row) {
  return IsUnknownOutcomeRow(row) || HostTotalLacks(row[dcVERBIAGE]);
}

std::string DetailUnknownAmount(const TReportDetailItemsColumn& row) {
  return IsUnknownOutcomeRow(row) ? row[dcAPPROVEDAMOUNT2] : std::string();
}

// The blank in each prefix is part of the test: "CH Sale" matches, "CHARGE" does not. Case counts
// too.
bool IsCheckRow(const TReportDetailItemsColumn& row) {
  const std::string& type = row[dcTRANTYPE];
  return type.starts_with("CH ") || type.starts_with("eCheck ");
}

std::string DetailCardCode(const TReportDetailItemsColumn& row) {
  return IsCheckRow(row) ? std::string() : CardNameToCode(row[dcCCTYPE]);
}

std::string DetailExpiry(const TReportDetailItemsColumn& row) {
  return IsCheckRow(row) ? std::string() : row[dcEXP];
}

// Pairs with DetailUnknownPennies: for a given row one of the two is empty, so an amount of
// unknown outcome is not shown as approved.
std::string DetailApprovedPennies(const TReportDetailItemsColumn& row) {
  return IsUnknownOutcomeRow(row) ? std::string() : FormatPennies(row[dcAPPROVEDAMOUNT]);
}

std::string DetailUnknownPennies(const TReportDetailItemsColumn& row) {
  return IsUnknownOutcomeRow(row) ? FormatPennies(row[dcAPPROVEDAMOUNT2]) : std::string();
}

// Zero is judged on the formatted text; an amount that formats to anything else is shown. With
// "$0.00", action code "000" and type "CC Pre-Auth" the amount is hidden; with "000" and another
// type the zero is printed.
bool BatchAmountHidden(const TReportDetailItemsColumn& row) {
  return FormatPennies(row[dcBATCHAMOUNT]) == "$0.00" &&
         (row[dcACTIONCODE] != "000" || row[dcTRANTYPE] == "CC Pre-Auth");
}

// Appends to the lines without clearing them, and returns true even when there are no rows.
bool TReportDetailItems::PrintToStrings(std::vector<std::string>& lines, const std::string& subtitle) {
  AppendReportHead(lines, "Transaction Detail", subtitle);
  lines.push_back("");
  lines.push_back(kReportDashLine);
  TReportTextLine heading;
  for (const TCell& cell : kFirstLine) heading.Put(cell.Start, cell.Width, cell.Heading);
  lines.push_back(heading.Text());
  // PutRight pads to the full column so the headings end where the amounts do: "Amount$" has 7
  // characters, gets one blank and ends in column 29.
  lines.push_back(TReportTextLine()
                      .Put(2, 17, "Credit Card#")
                      .Put(20, 2, "T")
                      .PutRight(22, 8, 8, "Amount$")
                      .PutRight(31, 10, 10, "Batch$")
                      .Text());
  lines.push_back(kReportDashLine);
  for (int i = 0; i < Count(); ++i) {
    const TReportDetailItemsColumn& row = GetColumn(i);
    lines.push_back(FirstLine(row));
    lines.push_back(SecondLine(row));
    if (DetailRowToSettle(row)) lines.push_back(UnknownOutcomeLine(row));
    AppendStateNote(lines, row);
  }
  return true;
}

}  // namespace quorlen
