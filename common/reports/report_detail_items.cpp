/*
 * Loads one merchant's transactions into a list of rows, from the database or as the server's
 * answer to a query, and sorts them. On the database path DetailSelect builds the statement and
 * its parameters, ReadRows turns each stored row into slot texts under the rules of kSlotSources,
 * and Sort and MarkSettledRows finish the list. ReadRows depends on reading the oldest rows first:
 * a hidden adjustment or partial reversal changes a row already added, and a void's sign depends
 * on the returns read before it. The methods share the row list, the cursor Column and the failure
 * flag with its text.
 */
#include "common/reports/report_detail_items.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/settings/settings_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/report_query_error.h"
#include "common/store/report_query_path.h"
#include "common/store/host_total_mark.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

struct TTypeName {
  const char* Code;
  const char* Name;
};

// These names are more than display text: the sign rules, the two fix-ups and the constants below
// compare them letter for letter, so a name changed here must change there too.
constexpr TTypeName kTypeNames[] = {
    {"1", "CC Purchase"},        {"2", "CC Purchase Override"}, {"3", "CC Force"},
    {"4", "CC Return"},          {"5", "CC Return Override"},   {"6", "CC Void"},
    {"7", "CC Pre-Auth"},        {"8", "CC Partial Reversal"},  {"9", "CC Adjustment"},
    {"12", "CC Pre-Auth Completion"}, {"100", "DB Purchase"},   {"101", "DB Return"},
    {"102", "DB Purchase Override"},  {"103", "DB Return Override"}, {"200", "CH Verification"},
    {"204", "eCheck Verify"},    {"205", "eCheck Override"},    {"206", "eCheck Void"},
    {"207", "eCheck Deposit"},   {"300", "Totals Review"},      {"301", "Force Balance"},
    {"302", "Balance Tran"},
};

constexpr const char* kAdjustment = "CC Adjustment";
constexpr const char* kPartialReversal = "CC Partial Reversal";
constexpr const char* kCardVoidType = "CC Void";
constexpr const char* kReturnTypes[] = {"CC Return", "CC Return Override", "DB Return", "DB Return Override"};

// A return's or void's amount as the report counts it, negative; the host may
// already have sent it as a credit ("500C", stored as "-500"), which stays so.
std::string Credit(const std::string& amount) { return amount.starts_with('-') ? amount : "-" + amount; }

// The slot behind each sort choice 0 to 19.
constexpr int kSortSlots[] = {rsTranType,     rsAccount,    rsCCType,       rsExp,        rsVerbiage,
                              rsActionCode,   rsApprovedAmount, rsBatchAmount, rsItemNum,   rsBatchNum,
                              rsApprovalCode, rsKeyed,      rsAVSResult,    rsCVV2Result, rsCustomRcpt,
                              rsCustomClerk,  rsDate,       rsTime,         rsLocalDate,  rsLocalTime};

// How a slot is filled from the load's select.
enum TSlotRule {
  kTrimmed,    // the column, trimmed
  kTypeName,   // the type name of the code
  kCardNumber, // decrypted; sixteen zeros when not printable
  kDecrypted,  // decrypted
  kExpiry,     // YYMM filled to four and swapped to MMYY
  kDatePart,   // "YYYYMMDD" of a date-time
  kTimePart,   // "hhnnss" of a date-time
  kAmount,     // AMT with the sign rules
  kBatchAmount,  // BATCHAMT, or the partial reversal's value
};

struct TSlotSource {
  int Slot;
  const char* Column;
  TSlotRule Rule;
};

// Each Column names a result column of kSelect; ReadRows raises on the first row when one is
// missing. Slots not listed here, such as rsApprovedAmount2, rsTrackData and rsShiftID, start each
// row empty.
constexpr TSlotSource kSlotSources[] = {
    {rsFileVersion, "QVRECORDVERSION", kTrimmed},  {rsTranType, "TRANTYPE", kTypeName},
    {rsKeyed, "ACCOUNTENTRY", kTrimmed},           {rsAccount, "ACCOUNT", kCardNumber},
    {rsExp, "EXPYYMM", kExpiry},                   {rsVerbiage, "DESCRIPTION", kTrimmed},
    {rsItemNum, "ITEMNO", kTrimmed},               {rsBatchNum, "BATCHNO", kTrimmed},
    {rsBatchAmount, "BATCHAMT", kBatchAmount},     {rsDate, "DATE_TIME", kDatePart},
    {rsTime, "DATE_TIME", kTimePart},              {rsActionCode, "RESULTCODE", kTrimmed},
    {rsApprovalCode, "APPROVALCODE", kTrimmed},    {rsApprovedAmount, "AMT", kAmount},
    {rsReceiptNo, "RECEIPTNO", kTrimmed},          {rsCustomerID, "CHECK_CUSTOMERID", kDecrypted},
    {rsStateCode, "CHECK_STATECODE", kDecrypted},  {rsClerkID, "CLERK", kTrimmed},
    {rsAuthChar, "AUTHCHAR", kTrimmed},            {rsAuthTransID, "AUTHTRANSID", kTrimmed},
    {rsAVSResult, "AVSRESULT", kTrimmed},          {rsCVV2Result, "CVVRESULT", kTrimmed},
    {rsCustomClerk, "CLERK_RAW", kTrimmed},        {rsCustomRcpt, "RECEIPTNO_RAW", kTrimmed},
    {rsCustomRegister, "REGISTER_RAW", kTrimmed},  {rsPOSEntryMode, "POSENTRYMODE", kTrimmed},
    {rsMarketData, "MARKETDATA", kTrimmed},        {rsMerchantType, "MERCHANTTYPE", kTrimmed},
    {rsMerchantID, "MERCHANTID", kTrimmed},        {rsBankID, "BANKID", kTrimmed},
    {rsRoutingData, "ROUTINGNO", kTrimmed},        {rsAcquirerRefData, "ACQUIRERREFDATA", kTrimmed},
    {rsReversalNumber, "REVERSALNO", kTrimmed},    {rsXAccount, "ACCOUNTX", kTrimmed},
    {rsCCType, "ACCOUNTTYPE", kTrimmed},           {rsLocalDate, "DATE_TIME_LOCAL", kDatePart},
    {rsLocalTime, "DATE_TIME_LOCAL", kTimePart},   {rsMICR, "CHECK_MICR", kDecrypted},
    {rsCheckAccountNo, "CHECK_ACCOUNTNO", kDecrypted}, {rsCheckRoutingData, "CHECK_ROUTINGDATA", kDecrypted},
    {rsCheckCheckNo, "CHECK_CHECKNO", kTrimmed},   {rsQVID, "QVID", kTrimmed},
    {rsQVTranStatus, "QVTRANSTATUS", kTrimmed},
};

// Ends at the open where clause: DetailSelect adds the filter and also the conditions that join
// the four tables.
constexpr const char* kSelect =
    "select a.qvid as QVID, a.qvtranstatus as QVTRANSTATUS, a.qvrecordversion as QVRECORDVERSION, a.account as ACCOUNT, a.trantype as TRANTYPE,"
    " a.resultcode as RESULTCODE, a.description as DESCRIPTION, a.itemno as ITEMNO, a.batchno as BATCHNO,"
    " a.accountx as ACCOUNTX, a.expyymm as EXPYYMM, a.amt as AMT, a.batchamt as BATCHAMT,"
    " a.merchantid as MERCHANTID, a.bankid as BANKID, a.date_time as DATE_TIME,"
    " a.date_time_local as DATE_TIME_LOCAL, a.approvalcode as APPROVALCODE, a.avsresult as AVSRESULT,"
    " a.cvvresult as CVVRESULT, a.clerk as CLERK, a.clerk_raw as CLERK_RAW, a.register_raw as REGISTER_RAW,"
    " a.receiptno as RECEIPTNO, a.receiptno_raw as RECEIPTNO_RAW, a.check_statecode as CHECK_STATECODE,"
    " a.authchar as AUTHCHAR, a.check_customerid as CHECK_CUSTOMERID, a.routingno as ROUTINGNO,"
    " a.authtransid as AUTHTRANSID, a.posentrymode as POSENTRYMODE, a.marketdata as MARKETDATA,"
    " a.merchanttype as MERCHANTTYPE, a.acquirerrefdata as ACQUIRERREFDATA, a.reversalno as REVERSALNO,"
    " a.check_micr as CHECK_MICR, a.check_accountno as CHECK_ACCOUNTNO,"
    " a.check_routingdata as CHECK_ROUTINGDATA, a.check_checkno, e.name as ACCOUNTTYPE,"
    " d.name as ACCOUNTENTRY"
    " from qvtransaction a, qvprocessor b, qvaccountentry d, qvaccounttype e where ";

// The casts are needed because std::toupper is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

std::string SqlDate(const LocalDateTime& date, const char* time) {
  return FormatDateTime("yyyy-mm-dd", date) + " " + time;
}

// Strips spaces and control characters from both ends. The result points into the caller's text
// and must not outlive it.
std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool IsReturnType(const std::string& name) {
  return std::any_of(std::begin(kReturnTypes), std::end(kReturnTypes), [&](const char* t) { return name == t; });
}

// An expiry of "901" is padded to "0901" and comes out as "0109"; an empty one becomes "0000", and
// one longer than four characters gives an empty text.
std::string ExpiryMMYY(const std::string& yymm) {
  return yymm.size() > 4 ? std::string() : ExpiryYYMMToMMYY(PadLeft(yymm, '0', 4));
}

// The value of a partial reversal that reduces the row before it.
std::string ReducedBatchAmount(const TReportDetailItemsColumn& previous, const std::string& amount) {
  // With 9000 as the previous row's batch amount, 5000 as its approved amount and a reversal of
  // 3000, the result is 9000 + 3000 - 5000 = 7000: the 3000 takes the place of the 5000 in the
  // batch amount.
  return std::to_string(DetailTextToInteger(previous[dcBATCHAMOUNT]) + DetailTextToInteger(amount) -
                        DetailTextToInteger(previous[dcAPPROVEDAMOUNT]));
}

// A row of unknown outcome has no host time and no approved amount: it is
// dated when it was made (the local time), and its amount stands in the
// second amount, which nothing else fills, so that no column or total of
// approved money takes it.
void ShowAsUnknownOutcome(ReportRecord::TTexts& texts) {
  auto slot = [&texts](int n) -> std::string& { return texts[static_cast<size_t>(n - 1)]; };
  if (slot(rsDate).empty()) {
    slot(rsDate) = slot(rsLocalDate);
    slot(rsTime) = slot(rsLocalTime);
  }
  slot(rsApprovedAmount2) = std::move(slot(rsApprovedAmount));
  // A moved-from string may still hold text, so the clear is what guarantees that no approved
  // amount remains.
  slot(rsApprovedAmount).clear();
}

}  // namespace

TReportDetailItems::TReportDetailItems() {
  Settings.Load();
  MerchantID = Settings.GetMerchantID(0);
  BankID = Settings.GetBankID(0);
}

TReportDetailItems::~TReportDetailItems() = default;

void TReportDetailItems::Load(const std::string& kind, const std::vector<std::string>& batches,
                              const LocalDateTime& startDate, const LocalDateTime& endDate) {
  // The server reads its own database whatever its settings say: a query to
  // itself would wait on its own request loop.
  if (!Settings.UseLocalModem && !IsServerProgram()) {
    LoadFromServer(kind, batches, startDate, endDate);
  } else {
    LoadFromDatabase(kind, batches, startDate, endDate);
  }
}

void TReportDetailItems::LoadFromServer(const std::string& kind, const std::vector<std::string>& batches,
                                        const LocalDateTime& startDate, const LocalDateTime& endDate) {
  ClearRows();
  loadFailed_ = false;
  loadError_.clear();
  const auto flag = [](bool option) { return std::string(option ? "T" : "F"); };
  // The values carry no names, so their order is part of the request. The two hide options and the
  // merchant go along because LoadFromDataPacket applies none of them to the rows it reads.
  const std::vector<std::string> query = {"REPORTDETAIL",
                                          kind,
                                          FormatDateTime("mm-dd-yyyy", startDate),
                                          FormatDateTime("mm-dd-yyyy", endDate),
                                          JoinLines(batches),
                                          flag(HideAdjustments),
                                          flag(HidePartialReversals),
                                          flag(ReportOption3),
                                          MerchantID,
                                          // the marks kept beside the host's text, which the owner sees
                                          flag(true)};
  try {
    TDataPacketRead read;
    const bool answered =
        AskReportQuery(query, [&](const std::string& answer) { LoadFromDataPacket(answer, &read); });
    // Not a raised load (LastLoadFailed stays false), but the caller is told why no rows came.
    loadError_ = ReportQueryError(answered, read);
    if (!loadError_.empty()) ClearRows();
  } catch (const std::exception& e) {
    loadFailed_ = true;
    loadError_ = e.what();
    throw;
  }
}

void TReportDetailItems::LoadFromDatabase(const std::string& kind, const std::vector<std::string>& batches,
                                          const LocalDateTime& startDate, const LocalDateTime& endDate) {
  ClearRows();
  // Set before the work starts and taken back only at the end, so leaving by an exception at any
  // step counts as a failed load. Rows read up to then stay in the list.
  loadFailed_ = true;
  loadError_.clear();
  try {
    BankID = BankIDOfMerchant(MerchantID);
    TQVParams params;
    const std::string sql = DetailSelect(kind, batches, startDate, endDate, MerchantID, BankID, params);
    ReadRows(sql, params);
    // Local date, local time, then item number, which orders rows of the same second.
    Sort(18, 19, 8);
    MarkSettledRows();
  } catch (const std::exception& e) {
    loadError_ = e.what();
    throw;
  }
  loadFailed_ = false;
}

// The parameters must follow the question marks in order. For the batches "21" and "A7" they are
// the two texts, the number 21, the merchant id and the bank id, five in all.
std::string TReportDetailItems::DetailSelect(const std::string& kind, const std::vector<std::string>& batches,
                                             const LocalDateTime& startDate, const LocalDateTime& endDate,
                                             const std::string& merchantId, const std::string& bankId,
                                             TQVParams& params) {
  std::string sql = kSelect;
  if (SameText(kind, "Date Range")) {
    sql += "a.date_time_local >= ? and a.date_time_local <= ?";
    params = {SqlDate(startDate, "00:00:00"), SqlDate(endDate, "23:59:59")};
  } else {
    // A batch number is a number whatever its zeros: "21" names the batch
    // the host numbered 0021. A batch of other characters is taken as it is.
    std::vector<int64_t> numbers;
    for (const std::string& batch : batches) {
      const std::string digits = Trim(batch);
      // At most nine digits are taken as a number, so std::stoll cannot overflow; a longer or
      // mixed batch is matched as text alone.
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      numbers.push_back(std::stoll(digits));
    }
    sql += "(a.batchno in (" + ParamList(batches.size()) + ")";
    params.assign(batches.begin(), batches.end());
    if (!numbers.empty()) {
      // The glob test keeps out stored batch numbers with any character but a digit, since the
      // cast alone would read "21A" as 21; "0021" passes and casts to 21.
      sql += " or (a.batchno <> '' and a.batchno not glob '*[^0-9]*' and cast(a.batchno as integer) in (" +
             ParamList(numbers.size()) + "))";
      for (const int64_t number : numbers) params.emplace_back(number);
    }
    sql += ")";
  }
  params.emplace_back(merchantId);
  params.emplace_back(bankId);
  // A null equals nothing in SQL, so without the ifnull defaults a transaction lacking an account
  // entry or account type would drop out of the join. ReadRows needs the order by, since it
  // relates each row to those before it.
  return sql +
         " and a.qvprocessor = 1 and a.trantype <= 299 and a.qvprocessor = b.qvprocessor"
         " and ifnull(a.accountentry, '9') = d.accountentry and ifnull(a.accounttype, '999') = e.accounttype"
         " and merchantid = ? and bankid = ? order by date_time_local";
}

// A blank stored value skips the strict check even when RaiseOnUndecryptable is set, so an empty
// column does not count as undecryptable.
std::string TReportDetailItems::Decrypted(const TQVEncrypt& decryptor, const std::string& stored) const {
  if (!RaiseOnUndecryptable || TrimView(stored).empty()) return decryptor.DecryptString(stored);
  std::string plain;
  if (!decryptor.TryDecryptString(stored, plain)) throw EQuorlenError("A stored value cannot be decrypted");
  return plain;
}

void TReportDetailItems::ReadRows(const std::string& sql, const TQVParams& params) {
  TQVDatabase database;
  const TQVEncrypt decryptor;
  std::unordered_set<std::string> returnKeys;  // ITEMNO-BATCHNO of approved returns, upper case
  std::array<int, std::size(kSlotSources)> columns{};
  int trantypeColumn = -1, resultColumn = -1, itemColumn = -1, batchColumn = -1, amountColumn = -1,
      referenceColumn = -1;
  ReportRecord::TTexts texts;

  database.ForEachRow(sql, params, [&](const TQVStreamRow& result) {
    // The column positions are looked up once, on the first row, and reused for the later ones; a
    // result without rows never checks the names.
    if (trantypeColumn < 0) {
      auto index = [&](const char* name) {
        const int i = result.IndexOf(name);
        if (i < 0) throw EQuorlenError(std::string("Invalid Field Name - ") + name);
        return i;
      };
      for (size_t i = 0; i < std::size(kSlotSources); ++i) columns[i] = index(kSlotSources[i].Column);
      trantypeColumn = index("TRANTYPE");
      resultColumn = index("RESULTCODE");
      itemColumn = index("ITEMNO");
      batchColumn = index("BATCHNO");
      amountColumn = index("AMT");
      referenceColumn = index("ACQUIRERREFDATA");
    }
    auto text = [&](int column) { return std::string(TrimView(result.Text(column))); };
    const std::string name = TranTypeName(text(trantypeColumn));
    const std::string resultCode = text(resultColumn);
    const std::string amount = text(amountColumn);

    if (HideAdjustments && name == kAdjustment) {
      if (resultCode == "000") UpdateMatchingItemAmount(text(itemColumn), text(batchColumn), amount);
      return;
    }
    const bool reduces = name == kPartialReversal && resultCode == "006" &&
                         HasZeroExponent(TrimView(result.Text(referenceColumn)));
    std::string reducedAmount;
    // Worked out before this row is added, while the last row is still the one before it. With an
    // empty list GetColumn(-1) gives empty texts that count as 0, so the result is the reversal's
    // own amount.
    if (reduces) reducedAmount = ReducedBatchAmount(GetColumn(Count() - 1), amount);
    if (HidePartialReversals && name == kPartialReversal) {
      if (reduces) UpdateLastSettleItem(amount, reducedAmount);
      return;
    }

    const std::string key = UpperCase(text(itemColumn) + "-" + text(batchColumn));
    // texts is reused for every row. Without the clear, a slot that kSlotSources does not fill
    // would carry over: the second amount of a row of unknown outcome would show on the next one.
    for (auto& t : texts) t.clear();
    for (size_t i = 0; i < std::size(kSlotSources); ++i) {
      const TSlotSource& source = kSlotSources[i];
      std::string& slot = texts[static_cast<size_t>(source.Slot - 1)];
      slot = TrimView(result.Text(columns[i]));
      switch (source.Rule) {
        case kTrimmed:
          break;
        case kTypeName:
          slot = name;
          break;
        case kCardNumber:
          slot = Decrypted(decryptor, slot);
          if (ContainsNonPrintable(slot)) slot = std::string(16, '0');
          break;
        case kDecrypted:
          slot = Decrypted(decryptor, slot);
          break;
        case kExpiry:
          slot = ExpiryMMYY(slot);
          break;
        case kDatePart:
          slot = SqlDateToYYYYMMDD(slot);
          break;
        case kTimePart:
          slot = SqlDateToHHNNSS(slot);
          break;
        case kAmount:
          // A return counts as negative, and so does a void, unless an approved return with its
          // item and batch number was already read: a return of 500 gives -500 and its void stays
          // 500, so the two sum to 0. The void of a purchase of 500 gives -500.
          if (IsReturnType(name) || (name == kCardVoidType && returnKeys.count(key) == 0)) slot = Credit(slot);
          break;
        case kBatchAmount:
          if (reduces) slot = reducedAmount;
          break;
      }
    }
    // Runs after the slots are filled, since it copies the local date and time and moves the
    // approved amount.
    if (IsUnknownOutcome(resultCode)) ShowAsUnknownOutcome(texts);
    AddRow(texts);
    // A return the host's total lacked is still the approved return a void names.
    const std::string verbiage = HostVerbiage(texts[rsVerbiage - 1]);
    const bool approvedReturn = verbiage == "AP" || (!VoidAfterAPReturnOnly && verbiage == "APPROVED");
    // Entered for the voids that follow; a return that was not approved is left out, so its void
    // counts as negative.
    if (IsReturnType(name) && approvedReturn) returnKeys.insert(key);
  });
}

void TReportDetailItems::Sort(int choice1, int choice2, int choice3) {
  const TDetailSortKeys keys{{SortKeyColumn(choice1), SortKeyColumn(choice2), SortKeyColumn(choice3)}};
  const auto before = [&keys](const ReportRecord& a, const ReportRecord& b) {
    return CompareDetailRows(a, b, keys) < 0;
  };
  // The load's select already gives its rows in the report's first order: one
  // pass that finds them in order spares the merge passes of a sort.
  if (std::is_sorted(rows_.begin(), rows_.end(), before)) return;
  // Stable, because rows with equal keys must keep their order. For the same reason a list found
  // in order can be left alone: this sort would return it unchanged.
  std::stable_sort(rows_.begin(), rows_.end(), before);
}

ReportRecord& TReportDetailItems::AddRow(const ReportRecord::TTexts& texts) {
  // Made in rowMemory_, so ClearRows must destroy the rows before it releases that memory. The
  // returned reference holds only until the next AddRow, which may move the vector's rows.
  ReportRecord& row = rows_.emplace_back(&rowMemory_);
  row.RowNumber = Count() - 1;
  row.Assign(texts);
  return row;
}

int TReportDetailItems::SortKeyColumn(int choice) {
  if (choice < 0 || choice >= static_cast<int>(std::size(kSortSlots))) return -1;
  return kSortSlots[choice];
}

const TReportDetailItemsColumn& TReportDetailItems::GetColumn(int index) {
  if (index < 0 || index >= Count()) {
    Column.Clear();
  } else {
    Column.Assign(rows_[static_cast<size_t>(index)]);
  }
  return Column;
}

// Gives the amount of a hidden adjustment to the transaction it adjusts, the latest approved one
// with the same item and batch number. Without a match nothing changes.
void TReportDetailItems::UpdateMatchingItemAmount(const std::string& itemNo, const std::string& batchNo,
                                                  const std::string& amount) {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    ReportRecord& row = *it;
    const std::string_view type = row.Slot(rsTranType);
    const bool approved = row.Slot(rsActionCode) == "000";
    if (row.Slot(rsBatchNum) != batchNo) {
      // An approved row of another batch ends the search, as older rows are taken to belong to
      // earlier batches; pre-authorisations, partial reversals and rows not approved may lie
      // between and are passed over.
      if (approved && type != "CC Pre-Auth" && type != kPartialReversal) return;
      continue;
    }
    if (row.Slot(rsItemNum) == itemNo && type != kAdjustment && approved) {
      // Decided before SetSlot, because type is a view of the row's own text. An adjustment to 700
      // leaves 700 on a purchase and -700 on a return.
      const bool isReturn = type == "CC Return" || type == "CC Return Override";
      row.SetSlot(rsApprovedAmount, isReturn ? Credit(amount) : amount);
      return;
    }
  }
}

// Searches back for the latest approved force or pre-authorisation completion, passing over other
// rows, and overwrites both of its amounts so that it stands for the hidden reversal too. With no
// such row nothing changes.
void TReportDetailItems::UpdateLastSettleItem(const std::string& amount, const std::string& batchAmount) {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    ReportRecord& row = *it;
    const std::string_view type = row.Slot(rsTranType);
    if ((type == "CC Force" || type == "CC Pre-Auth Completion") && row.Slot(rsActionCode) == "000") {
      row.SetSlot(rsApprovedAmount, amount);
      row.SetSlot(rsBatchAmount, batchAmount);
      return;
    }
  }
}

// A code missing from the table gives an empty name: its row is still loaded, with a blank type
// and the sign of its amount untouched.
std::string TReportDetailItems::TranTypeName(const std::string& code) {
  for (const auto& entry : kTypeNames) {
    if (code == entry.Code) return entry.Name;
  }
  return "";
}

// Only the first lower-case "e" counts: "12e00" is true, "12e01" and "1e" are false, and "ae01e00"
// is false although "e00" occurs later.
bool TReportDetailItems::HasZeroExponent(std::string_view text) {
  const size_t e = text.find('e');
  return e != std::string_view::npos && text.substr(e, 3) == "e00";
}

// The batches "21" and "22" give "21,22"; an empty list gives an empty text.
std::string TReportDetailItems::JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : ",") + lines[i];
  return joined;
}

}  // namespace quorlen
