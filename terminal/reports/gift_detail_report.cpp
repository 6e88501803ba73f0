// The report file and the 40-column text of the gift detail, which only the
// terminal prints. Accounts are masked in both.
#include "common/base/text_helpers.h"
#include "common/reports/report_text_line.h"
#include "common/store/gift_detail_items.h"
#include "common/store/report_utility.h"
#include "terminal/reports/gift_report_text.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

std::string TReportGCDetailItems::WriteCsvFile(const std::string& selection) {
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const auto& text = GetItem(i).Texts;
    // A row of unknown outcome keeps its amount out of the amount column, as
    // the grid does: it follows the selection, so every other line stays as it was.
    const bool unknown = IsUnknownOutcomeGiftRow(text);
    std::vector<std::string> fields = {
        text[gcCARDTYPE],
        TReportUtility::GiftTranTypeText(text[gcREQTYPE], false),
        text[gcINPUTTYPE],
        text[gcRESPONSECODE],
        text[gcBATCHNUM],
        text[gcBATCHREFNUM],
        text[gcTRANSID],
        text[gcCOMMENT],
        MaskAccountMiddle(text[gcACCOUNT]),
        FormatDateMMDDYY(text[gcACCOUNTEXP]),
        unknown ? std::string() : text[gcAMOUNT],
        text[gcPREVBALANCE],
        text[gcCURRBALANCE],
        FormatDateMMDDYY(text[gcDATE]),
        FormatTimeHHNNSS(text[gcTIME]),
        text[gcREGISTER],
        text[gcSALESPERSON],
        text[gcCUSTOMCLERK],
        text[gcCUSTOMRECEIPT],
        text[gcCUSTOMREGISTER],
        selection,
    };
    if (unknown) fields.push_back(text[gcAMOUNT]);
    return fields;
  });
}

bool TReportGCDetailItems::BuildTextReport(std::vector<std::string>& lines, const std::string& selection) {
  AppendReportHead(lines, "Gift Card Transaction Detail", selection);
  lines.push_back("");
  lines.push_back(kReportDashLine);
  lines.push_back(TReportTextLine()
                      .Put(1, 1, "Type")
                      .Put(3, 8, "Date")
                      .Put(12, 8, "Time")
                      .Put(21, 6, "Batch#")
                      .Put(28, 5, "Ref#")
                      .Put(34, 7, "Resp")
                      .Text());
  lines.push_back(
      TReportTextLine().Put(3, 20, "Account").PutRight(23, 9, 9, "Amount$").PutRight(32, 9, 9, "Balance$").Text());
  lines.push_back(kReportDashLine);
  for (int i = 0; i < Count(); ++i) {
    const auto& text = GetItem(i).Texts;
    lines.push_back(TReportTextLine()
                        .Put(1, 1, TReportUtility::GiftTranTypeText(text[gcREQTYPE], true))
                        .Put(3, 8, GiftReportDate(text[gcDATE]))
                        .Put(12, 8, FormatTimeHHNNSS(text[gcTIME]))
                        .Put(21, 6, text[gcBATCHNUM])
                        .Put(28, 5, text[gcBATCHREFNUM])
                        .Put(34, 7, text[gcRESPONSECODE])
                        .Text());
    lines.push_back(TReportTextLine()
                        .Put(3, 20, MaskAccountMiddle(text[gcACCOUNT]))
                        .PutMoney(23, 9, GiftApprovedPennies(text))
                        .PutMoney(32, 9, GiftBalancePennies(text, gcCURRBALANCE))
                        .Text());
    // A row of unknown outcome: its state and its amount, which Amount$ leaves out.
    if (IsUnknownOutcomeGiftRow(text)) {
      lines.push_back(
          TReportTextLine().Put(3, 19, GiftCommentText(text)).PutMoney(23, 9, GiftUnknownPennies(text)).Text());
    }
  }
  return true;
}

}  // namespace quorlen
