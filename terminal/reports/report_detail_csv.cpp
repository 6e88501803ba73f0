// The report file of the card transaction detail, which the terminal's page
// reports print from.
#include "common/base/text_helpers.h"
#include "common/reports/report_detail_items.h"
#include "common/settings/settings_helpers.h"
#include "terminal/reports/report_file_reader.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

std::string TReportDetailItems::WriteCsvFile(const std::string& heading) {
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const TReportDetailItemsColumn& row = GetColumn(i);
    std::vector<std::string> fields = {
        TranTypeShortName(row[dcTRANTYPE]),
        DetailResultText(row),
        row[dcITEMNUM],
        row[dcBATCHNUM],
        BatchAmountHidden(row) ? std::string() : row[dcBATCHAMOUNT],
        FormatDateMMDDYY(row[dcDATE]),
        FormatTimeHHNNSS(row[dcTIME]),
        row[dcACTIONCODE],
        row[dcAPPROVALCODE],
        row[dcAPPROVEDAMOUNT],
        row[dcCUSTOMRCPT],
        row[dcKEYED],
        row[dcAVSRESULT],
        row[dcCVV2RESULT],
        MaskAccountMiddle(row[dcACCOUNT]),
        DetailCardCode(row),
        DetailExpiry(row),
        row[dcCUSTOMERID],
        row[dcSTATECODE],
        row[dcSHIFTID],
        row[dcCUSTOMCLERK],
        heading,
    };
    // After the heading, and only for a row of unknown outcome or one with a
    // note, so that every other row's line stays as it was.
    const std::string note = DetailStateNote(row);
    if (IsUnknownOutcomeRow(row) || !note.empty()) fields.push_back(DetailUnknownAmount(row));
    if (!note.empty()) fields.push_back(note);
    return fields;
  });
}

}  // namespace quorlen
