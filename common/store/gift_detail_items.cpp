/*
 * Fills the gift detail rows from the local database or from the server's answer, and turns their
 * texts into the cells that are shown. Load picks the source; both loaders clear the rows first
 * and then append to the same vector. The database path is driven by a table that pairs each row
 * text with a result column and a conversion, while the server path copies packet values by
 * position. The cell helpers at the top blank the amounts of a row of unknown outcome.
 */
#include "common/store/gift_detail_items.h"

#include <algorithm>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/data_packet.h"
#include "common/store/gift_type_names.h"
#include "common/store/qv_database.h"
#include "common/store/report_query_error.h"
#include "common/store/report_query_path.h"
#include "common/store/unknown_outcome_row.h"

namespace quorlen {

namespace {

enum TSource {
  kColumn,       // the column as read
  kTypeCaption,  // caption of the stored type code
  kAccount,      // decrypted, or sixteen '0' when not printable
  kNoCommas,     // balances: every ',' removed
  kGiftDatePart,
  kGiftTimePart,
  kEmpty,
};

// One row text: where it goes, the result column it is read from, and how the value is converted
// on the way.
struct TRowText {
  TGCDetailText Text;
  const char* Column;
  TSource Source;
};

// Column must be an alias given in kGiftDetailSelect, or the load throws at its first row. The
// entries may stand in another order than the packet, since Text names the place each value goes
// to.
constexpr TRowText kRowTexts[] = {
    {gcCARDTYPE, "", kEmpty},
    {gcREQTYPE, "TRANTYPE", kTypeCaption},
    {gcINPUTTYPE, "ACCOUNTENTRY", kColumn},
    {gcRESPONSECODE, "RESULTCODE", kColumn},
    {gcBATCHNUM, "BATCHNO", kColumn},
    {gcBATCHREFNUM, "ITEMNO", kColumn},
    {gcTRANSID, "HOSTTRANSID", kColumn},
    {gcCOMMENT, "DESCRIPTION", kColumn},
    {gcACCOUNT, "ACCOUNT", kAccount},
    {gcACCOUNTEXP, "EXPYYMM", kColumn},
    {gcAMOUNT, "AMT", kColumn},
    {gcPREVBALANCE, "GIFT_PREVBALANCEAMT", kNoCommas},
    {gcCURRBALANCE, "GIFT_BALANCEAMT", kNoCommas},
    {gcDATE, "DATE_TIME", kGiftDatePart},
    {gcTIME, "DATE_TIME", kGiftTimePart},
    {gcREGISTER, "REGISTER", kColumn},
    {gcSALESPERSON, "CLERK", kColumn},
    {gcCUSTOMCLERK, "CLERK_RAW", kColumn},
    {gcCUSTOMRECEIPT, "RECEIPT_RAW", kColumn},
    {gcCUSTOMREGISTER, "REGISTER_RAW", kColumn},
};

// Ends in a space because the where clause is appended to it. The tables are listed without join
// conditions; LoadFromDatabase adds them.
constexpr const char* kGiftDetailSelect =
    "select a.qvid as QVID, b.name as QVPROCESSOR, a.qvversion as QVVERSION, a.trantype as TRANTYPE, "
    "a.resultcode as RESULTCODE, a.itemno as ITEMNO, a.batchno as BATCHNO, a.accountx as ACCOUNTX, "
    "a.account as ACCOUNT, a.expyymm as EXPYYMM, e.name as ACCOUNTTYPE, d.name as ACCOUNTENTRY, "
    "a.amt as AMT, a.gift_balanceamt as GIFT_BALANCEAMT, a.gift_prevbalanceamt as GIFT_PREVBALANCEAMT, "
    "a.merchantid as MERCHANTID, a.bankid as BANKID, a.date_time_local as DATE_TIME_LOCAL, "
    "a.date_time as DATE_TIME, a.clerk as CLERK, a.register as REGISTER, a.hosttransid as HOSTTRANSID, "
    "a.clerk_raw as CLERK_RAW, a.register_raw as REGISTER_RAW, a.receiptno_raw as RECEIPT_RAW, "
    "a.description as DESCRIPTION "
    "from qvtransaction a, qvprocessor b, qvaccountentry d, qvaccounttype e ";

bool IsDigits(const std::string& text) {
  // Eighteen digits at most, since 999999999999999999 fits a signed 64-bit integer; std::stoll in
  // BatchCondition therefore cannot overflow and throw.
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The batch condition: each listed batch number as text, and those that are
// numbers also as numbers against stored batch numbers of digits. Its values
// go to `params`.
std::string BatchCondition(const std::vector<std::string>& batchList, TQVParams& params) {
  TQVParams texts;
  TQVParams numbers;
  for (const auto& item : batchList) {
    const std::string batch = Trim(item);
    if (batch.empty()) continue;
    texts.emplace_back(batch);
    if (IsDigits(batch)) numbers.emplace_back(std::stoll(batch));
  }
  // A list that is empty or holds only blanks selects nothing; leaving the condition out would
  // select every batch of the period.
  if (texts.empty()) return " and 1 = 0";
  std::string condition = " and (a.batchno in (" + ParamList(texts.size()) + ")";
  // Values are appended in the order of their placeholders: the texts first, then the numbers.
  params.insert(params.end(), texts.begin(), texts.end());
  if (!numbers.empty()) {
    // A listed "0012" becomes 12 and so finds a stored "12" or "012". The glob keeps out values
    // such as "12A", which SQLite's cast would read as 12, and the length limit matches IsDigits.
    condition += " or (a.batchno <> '' and a.batchno not glob '*[^0-9]*' and length(a.batchno) <= 18"
                 " and cast(a.batchno as integer) in (" + ParamList(numbers.size()) + "))";
    params.insert(params.end(), numbers.begin(), numbers.end());
  }
  return condition + ")";
}

}  // namespace

bool IsUnknownOutcomeGiftRow(const TGCDetailTexts& texts) { return IsUnknownOutcome(texts[gcRESPONSECODE]); }

std::string GiftApprovedPennies(const TGCDetailTexts& texts) {
  return IsUnknownOutcomeGiftRow(texts) ? std::string() : FormatPennies(texts[gcAMOUNT]);
}

std::string GiftUnknownPennies(const TGCDetailTexts& texts) {
  return IsUnknownOutcomeGiftRow(texts) ? FormatPennies(texts[gcAMOUNT]) : std::string();
}

std::string GiftBalancePennies(const TGCDetailTexts& texts, TGCDetailText balance) {
  return IsUnknownOutcomeGiftRow(texts) ? std::string() : FormatPennies(texts[balance]);
}

std::string GiftCommentText(const TGCDetailTexts& texts) {
  if (!IsUnknownOutcomeGiftRow(texts)) return texts[gcCOMMENT];
  // The state is worked out from the stored description, so the helper needs the row's own comment
  // and not a shortened one.
  return UnknownOutcomeStateName(UnknownOutcomeState(texts[gcCOMMENT]));
}

void TReportGCDetailItems::Load(const std::string& selectionKind, const std::vector<std::string>& batchList,
                                const LocalDateTime& from, const LocalDateTime& to) {
  // The server reads its own database whatever its settings say: a query to
  // itself would wait on its own request loop.
  TVSKKDRini settings;
  settings.Load();
  if (settings.UseLocalModem || IsServerProgram()) {
    LoadFromDatabase(selectionKind, batchList, from, to);
  } else {
    LoadFromServer(selectionKind, batchList, from, to);
  }
}

void TReportGCDetailItems::LoadFromDatabase(const std::string& selectionKind,
                                            const std::vector<std::string>& batchList,
                                            const LocalDateTime& from, const LocalDateTime& to) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  Clear();

  // Both bounds are texts in year-to-second order, so comparing them as text compares them as
  // times. They come first in params because their placeholders come first in the statement.
  TQVParams params{FormatDateTime("yyyy-mm-dd", from) + " 00:00:00", FormatDateTime("yyyy-mm-dd", to) + " 23:59:59"};
  std::string sql = std::string(kGiftDetailSelect) + "where a.date_time_local >= ? and a.date_time_local <= ?"
                    " and a.qvprocessor = 3"
                    " and a.qvprocessor = b.qvprocessor"
                    " and ifnull(a.accountentry, '9') = d.accountentry"
                    " and ifnull(a.accounttype, '999') = e.accounttype";
  // The batch list counts for this selection kind alone; with any other it is ignored.
  if (selectionKind == CaptionBatchNumbers) sql += BatchCondition(batchList, params);
  sql += " order by qvid";

  std::array<int, std::size(kRowTexts)> columns{};
  int localColumn = -1;
  bool located = false;
  database.ForEachRow(sql, params, [&](const TQVStreamRow& result) {
    // Column positions are looked up once, at the first row, and reused for the rest. A result
    // without rows therefore checks no column names.
    if (!located) {
      for (size_t i = 0; i < std::size(kRowTexts); ++i) {
        if (kRowTexts[i].Source == kEmpty) continue;
        columns[i] = result.IndexOf(kRowTexts[i].Column);
        if (columns[i] < 0) throw EQuorlenError(std::string("Invalid Field Name - ") + kRowTexts[i].Column);
      }
      localColumn = result.IndexOf("DATE_TIME_LOCAL");
      located = true;
    }
    TReportGCDetailRow row;
    // The row is not in the vector yet, so Count() + 1 numbers the first one 1.
    row.RowNumber = Count() + 1;
    for (size_t i = 0; i < std::size(kRowTexts); ++i) {
      const TRowText& text = kRowTexts[i];
      if (text.Source == kEmpty) continue;
      std::string value(result.Text(columns[i]));
      switch (text.Source) {
        case kColumn:
        case kEmpty:
          break;
        case kTypeCaption:
          value = TranTypeText(value);
          break;
        case kAccount:
          value = decryptor.DecryptString(value);
          if (ContainsNonPrintable(value)) value = std::string(16, '0');
          break;
        case kNoCommas:
          // "1,250" becomes "1250"; with its comma it would be no integer and would sort as 0.
          value = RemoveCharacter(value, ',');
          break;
        case kGiftDatePart:
          value = SqlDateToYYYYMMDD(value);
          break;
        case kGiftTimePart:
          value = SqlDateToHHNNSS(value);
          break;
      }
      row.Texts[text.Text] = std::move(value);
    }
    // A row no host answered has no host time: it is dated when it was made.
    if (row.Texts[gcDATE].empty() && localColumn >= 0) {
      const std::string local(result.Text(localColumn));
      row.Texts[gcDATE] = SqlDateToYYYYMMDD(local);
      row.Texts[gcTIME] = SqlDateToHHNNSS(local);
    }
    rows_.push_back(std::move(row));
  });
  errorText_.clear();
}

void TReportGCDetailItems::LoadFromServer(const std::string& selectionKind,
                                          const std::vector<std::string>& batchList, const LocalDateTime& from,
                                          const LocalDateTime& to) {
  Clear();
  const std::vector<std::string> query = {"GIFTREPORTDETAIL", selectionKind, FormatDateTime("mm-dd-yyyy", from),
                                          FormatDateTime("mm-dd-yyyy", to), JoinBatchList(batchList)};
  TDataPacketRead read;
  try {
    const bool answered = AskReportQuery(query, [&](const std::string& answer) {
      // Rows are appended while the packet is still being read, so a failure found later can leave
      // some behind; the Clear calls below remove them.
      read = ReadDataPacket(answer, GiftDetailPacketFields(), [this](const std::vector<std::string>& values) {
        TReportGCDetailRow& row = rows_.emplace_back();
        // Here the row is already in the vector, so Count() - 1 numbers the first one 0.
        row.RowNumber = Count() - 1;
        // Copies no more than both sides hold: missing values leave their texts empty, and surplus
        // ones are dropped.
        std::copy_n(values.begin(), std::min(values.size(), row.Texts.size()), row.Texts.begin());
      });
    });
    errorText_ = ReportQueryError(answered, read);
  } catch (const std::exception& e) {
    // The reason is kept before the exception goes on, so ErrorText can still tell it to a caller
    // that catches.
    errorText_ = e.what();
    Clear();
    throw;
  }
  if (!errorText_.empty()) Clear();
}

// The reference returned is to the one cursor of this object, so the next call overwrites what an
// earlier one returned. Copy the texts to keep two rows side by side.
const TReportGCDetailItemsColumn& TReportGCDetailItems::GetItem(int index) {
  if (index < 0 || index >= Count()) {
    cursor_.Clear();
  } else {
    cursor_.Fill(rows_[static_cast<size_t>(index)]);
  }
  return cursor_;
}

std::string TReportGCDetailItems::TranTypeText(const std::string& code) { return GiftTypeCaption(code); }

std::string TReportGCDetailItems::JoinBatchList(const std::vector<std::string>& batchList) {
  std::string joined;
  // The comma goes before each item but the first: "12" and "15" give "12,15", and an empty list
  // gives an empty text.
  for (size_t i = 0; i < batchList.size(); ++i) joined += (i == 0 ? "" : ",") + batchList[i];
  return joined;
}

}  // namespace quorlen
