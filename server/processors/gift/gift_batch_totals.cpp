/*
 * Reads the rows of the batch being closed, from the day of its first row to today, and turns them
 * into three ';'-joined lists of codes, counts and cents that share one order.
 * GiftBatchTotalsByCode takes the batch number from the last gift record, parts the rows into
 * approved and declined, and maps an approved row's caption to a code with GiftCodeOfCaption. The
 * position of that code in kTotalledCodes picks the counter and the sum to raise. A declined row
 * raises Declined alone, so its amount enters no sum.
 */
#include "server/processors/gift/gift_batch_totals.h"

#include <array>
#include <cstdint>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"
#include "common/store/gift_detail_items.h"
#include "common/store/last_tran_records.h"
#include "common/store/qv_database.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

struct TCaptionCode {
  const char* Caption;
  const char* Code;
};

// Both spellings of redemption lead to 0103, so rows with either caption land in one total. A
// caption must match to the letter, case included.
constexpr TCaptionCode kCaptionCodes[] = {
    {"SV ISSUANCE", "0101"},
    {"SV ACTIVATION", "0102"},
    {"SV REDEMPTION", "0103"},
    {"SV REDEEMPTION", "0103"},
    {"SV BALANCE INQUIRY", "0104"},
    {"SV TRANSACTION VOID", "0105"},
    {"SV RETURN ISSUANCE", "0106"},
    {"SV MULTI ISSUANCE", "0107"},
    {"SV ACCOUNT REPLACEMENT", "0108"},
    {"SV ACCOUNT COMBINATION", "0109"},
    {"SV BATCH CLOSEOUT", "0110"},
    {"SV ADJUSTMENT", "0111"},
    {"SV TIP REDEMPTION", "0113"},
    {"SV MULTI ISSUANCE VALUE", "0114"},
};

// The kinds the host totals; multi issuance without value, close-outs and
// tip redemptions get a code but are not among them.
constexpr std::array<const char*, 10> kTotalledCodes = {"0101", "0102", "0103", "0104", "0105",
                                                        "0106", "0108", "0109", "0111", "0114"};

// The local day the batch's first row was stored on; today when it has none.
LocalDateTime FirstDayOfBatch(const std::string& batchNo, const LocalDateTime& today) {
  TQVDatabase database;
  database.Exec("select min(date_time_local) from qvtransaction where qvprocessor = 3 and batchno = ?", {batchNo});
  if (!database.Next()) return today;
  // min() over no rows still gives one row, so Next alone does not prove that the batch has a
  // first day.
  const std::string day = SqlDateToYYYYMMDD(database.Column(1).AsString());
  LocalDateTime first = today;
  // Checked before std::stoi, which throws on a text it cannot read. "20240315" gives 2024, 3 and
  // 15; the time of day stays that of `today`.
  if (day.size() != 8 || day.find_first_not_of("0123456789") != std::string::npos) return today;
  first.year = std::stoi(day.substr(0, 4));
  first.month = std::stoi(day.substr(4, 2));
  first.day = std::stoi(day.substr(6, 2));
  return first;
}

std::string Joined(const std::string& list, const std::string& item) { return list.empty() ? item : list + ";" + item; }

}  // namespace

std::string GiftCodeOfCaption(const std::string& caption) {
  for (const auto& row : kCaptionCodes) {
    if (caption == row.Caption) return row.Code;
  }
  return "?";
}

TGiftBatchTotals GiftBatchTotalsByCode() {
  const TLastGFTranFileRecord last(true, true);
  const LocalDateTime today = LocalNow();
  // The batch being closed may have been opened on an earlier day: its rows
  // are counted from the day of its first row.
  TReportGCDetailItems rows;
  rows.Load(CaptionBatchNumbers, {last.BATCHNO}, FirstDayOfBatch(last.BATCHNO, today), today);

  TGiftBatchTotals totals;
  std::array<int, kTotalledCodes.size()> counts{};
  std::array<int64_t, kTotalledCodes.size()> amounts{};
  for (int i = 0; i < rows.Count(); ++i) {
    const auto& text = rows.Row(i).Texts;
    if (!IsGiftApprovalCode(text[gcRESPONSECODE])) {
      ++totals.Declined;
      continue;
    }
    ++totals.Approved;
    const std::string code = GiftCodeOfCaption(text[gcREQTYPE]);
    // An approved row whose code is not in the list, such as "0107" or "?", has raised Approved
    // but finds no slot here, so Approved can be more than the sum of Counts.
    for (size_t c = 0; c < kTotalledCodes.size(); ++c) {
      if (code != kTotalledCodes[c]) continue;
      ++counts[c];
      amounts[c] += SignedTextToInt(text[gcAMOUNT]);
    }
  }
  totals.CodeCount = static_cast<int>(kTotalledCodes.size());
  // Codes without rows are written as 0, which keeps the three lists equally long: one approved
  // issuance of 500 cents alone gives Counts "1;0;0;..." and Amounts "500;0;0;...".
  for (size_t c = 0; c < kTotalledCodes.size(); ++c) {
    totals.Codes = Joined(totals.Codes, kTotalledCodes[c]);
    totals.Counts = Joined(totals.Counts, std::to_string(counts[c]));
    totals.Amounts = Joined(totals.Amounts, std::to_string(amounts[c]));
  }
  return totals;
}

}  // namespace quorlen
