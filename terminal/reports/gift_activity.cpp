/*
 * Reduces a loaded and sorted gift detail list to six texts per approved transaction, then writes
 * those rows as a report file or as 40-column text. Load has to run first, since both outputs walk
 * only the rows it left. They read the row texts through one shared cursor, which the next GetItem
 * overwrites.
 */
#include "terminal/reports/gift_activity.h"

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/reports/report_text_line.h"
#include "common/settings/settings_helpers.h"
#include "common/store/report_utility.h"
#include "terminal/reports/gift_report_text.h"
#include "terminal/reports/report_file_reader.h"

namespace quorlen {

namespace {

// The detail text of each activity text.
constexpr TGCDetailText kSources[gaTextCount] = {gcACCOUNT, gcDATE, gcTIME, gcSALESPERSON, gcREQTYPE, gcAMOUNT};

// Column ids of the detail sort: account, type caption, date.
constexpr int kByAccount = 2, kByType = 0, kByDate = 9;

}  // namespace

void TReportGCActivity::Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
                             const LocalDateTime& from, const LocalDateTime& to) {
  detail_.Load(selectionKind, batchList, from, to);
  detail_.SortBy(kByAccount, kByType, kByDate);
  // Clearing only after the load and the sort means an exception from either leaves the previous
  // rows standing.
  Clear();
  for (int i = 0; i < detail_.Count(); ++i) {
    const auto& text = detail_.Row(i).Texts;
    // An approved row without an account is dropped too, so the grouping by account in the text
    // never meets an empty one.
    if (!IsGiftApprovalCode(text[gcRESPONSECODE]) || text[gcREQTYPE] == kGiftBatchCloseout ||
        text[gcACCOUNT].empty())
      continue;
    TGCActivityRow& row = rows_.emplace_back();
    // kSources is read in the order of TGCActivityText, so the two must change together: t = 3 is
    // gaClerk and takes gcSALESPERSON.
    for (int t = 0; t < gaTextCount; ++t) row[static_cast<size_t>(t)] = text[kSources[t]];
  }
}

const TReportGCActivityColumn& TReportGCActivity::GetItem(int index) {
  if (index < 0 || index >= Count()) {
    cursor_.Clear();
  } else {
    cursor_.Fill(rows_[static_cast<size_t>(index)]);
  }
  return cursor_;
}

std::string TReportGCActivity::WriteCsvFile(const std::string& selection) {
  return WriteReportFile(Count(), [&](int i) -> std::vector<std::string> {
    const TReportGCActivityColumn& row = GetItem(i);
    return {MaskAccountMiddle(row[gaAccount]), FormatDateMMDDYY(row[gaDate]), FormatTimeHHNNSS(row[gaTime]),
            row[gaClerk], row[gaReqType], row[gaAmount], selection};
  });
}

bool TReportGCActivity::BuildTextReport(std::vector<std::string>& lines, const std::string& selection) {
  AppendReportHead(lines, "Gift Card Activity", selection);
  lines.push_back("");
  lines.push_back(
      TReportTextLine().Put(1, 1, "T").Put(4, 20, "Account").Put(24, 8, "Date").PutRight(33, 8, 8, "Amount$").Text());
  lines.push_back(kReportDashLine);
  for (int i = 0; i < Count(); ++i) {
    // Neighbours are compared in rows_ because two GetItem calls return the same cursor and would
    // look equal. Full accounts are compared, so two that look alike once masked are still set
    // apart.
    if (i > 0 && rows_[static_cast<size_t>(i - 1)][gaAccount] != rows_[static_cast<size_t>(i)][gaAccount]) {
      lines.push_back("");
    }
    const TReportGCActivityColumn& row = GetItem(i);
    // A date that GiftReportDate refuses raises here, with the heading and the earlier rows
    // already in lines.
    lines.push_back(TReportTextLine()
                        .Put(1, 1, TReportUtility::GiftTranTypeText(row[gaReqType], true))
                        .Put(4, 20, MaskAccountMiddle(row[gaAccount]))
                        .Put(24, 8, GiftReportDate(row[gaDate]))
                        .PutMoney(33, 8, FormatPennies(row[gaAmount]))
                        .Text());
  }
  return true;
}

}  // namespace quorlen
