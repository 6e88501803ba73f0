#include "server/processors/gift/gift_web_response.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/settings/gift_ini.h"
#include "common/settings/settings_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/row_spool.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "server/processors/base/processor_rows.h"

namespace quorlen {

namespace {

using T = TFZWebResponse::TTarget;
using TLayout = TFZWebResponse::TLayout;

constexpr TLayout kIssue{"Load_GiftIssue_Response", T::Line2, 6, false, T::None, 0};
constexpr TLayout kRedemption{"Load_GiftRedemption_Response", T::Line2, 8, false, T::None, 0};
constexpr TLayout kInquiry{"Load_GiftInquiry_Response", T::Alt, 8, false, T::None, 0};
constexpr TLayout kVoid{"Load_GiftVoid_Response", T::Line2, 6, true, T::VoidLine3, 5};
constexpr TLayout kReturn{"Load_GiftReturn_Response", T::Line2, 6, false, T::None, 0};
constexpr TLayout kReplace{"Load_GiftReplace_Response", T::Line2, 6, false, T::Alt, 8};
constexpr TLayout kCombine{"Load_GiftCombine_Response", T::Line2, 6, false, T::Alt, 8};
// With two fields read, two are needed and the amount check, which belongs to field 3, does not
// apply.
constexpr TLayout kActivate{"Load_GiftActivate_Response", T::Line2, 2, false, T::None, 0};
constexpr TLayout kAdjustment{"Load_GiftAdjustment_Response", T::Line2, 6, false, T::None, 0};
constexpr TLayout kMultiIssue{"Load_GiftMuliIssue_Response", T::Line2, 1, false, T::None, 0};

// Line 2's fields 0 to 3 go into the row.
constexpr int kLine2FieldsUsed = 4;

struct TCodeText {
  const char* code;
  const char* text;
};

// Codes stand here without a '-', as ResponseCode holds them. They are compared as text, so "045"
// does not find "45".
constexpr TCodeText kTexts[] = {
    {"0", "Operation successful"},
    {"1", "Access Denied - bad IP address"},
    {"2", "Access Denied - login not allowed"},
    {"3", "Login session timed out - must re-login"},
    {"4", "Unsuccessful logout"},
    {"7", "Data error"},
    {"8", "Unrecognized client, store, or terminal"},
    {"11", "Processing error"},
    {"14", "Account not found"},
    {"15", "Illegal account number"},
    {"19", "Unrecognized store"},
    {"25", "Unrecognized terminal"},
    {"41", "Amount out of limit"},
    {"42", "Amount incorrect"},
    {"43", "Cannot void this transaction"},
    {"44", "Cannot void"},
    {"45", "Approved"},
    {"46", "Approved with additional balance"},
    {"47", "Approved with at least one of the multiple account numbers rejected"},
    {"48", "Approved multiple issuance"},
    {"49", "Duplicate transmission"},
    {"50", "Points out of limit"},
    {"51", "Redemption denied"},
    {"52", "Promotion or certificate denied"},
    {"53", "Cannot update demographics"},
    {"54", "No accounts found in lookup"},
    {"55", "Insufficient data for lookup"},
    {"56", "Order # not found"},
    {"65", "Host not reachable"},
    {"93", "Invalid Input"},
    {"202", "Account not found"},
    {"1000", "HTTPS Error"},
};

std::string Without(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

}  // namespace

// Lines and Refusal are left alone; Load sets both anew for each answer.
void TFZWebResponse::Clear() {
  ResponseCode.clear();
  ErrorText.clear();
  Line1Values.fill({});
  Line2Values.fill({});
  AltValues.fill({});
  VoidLine3Values.fill({});
}

std::string TFZWebResponse::GetLine(int n) const {
  std::string line;
  GuardedReader("GetLine", [&] {
    // Testing n >= 1 first matters: a negative n turned into size_t would become a huge number.
    if (n >= 1 && static_cast<size_t>(n) <= Lines.size()) line = Lines[static_cast<size_t>(n - 1)];
  });
  return line;
}

bool TFZWebResponse::IsApproved() const {
  return IsGiftApprovalCode(ResponseCode);  // an empty code is not approved
}

std::string TFZWebResponse::ResponseText(const std::string& code) {
  for (const TCodeText& row : kTexts) {
    if (code == row.code) return row.text;
  }
  return "Unknown response code - " + code;
}

std::string TFZWebResponse::ResponseText() const { return ResponseText(ResponseCode); }

void TFZWebResponse::Load_Line1_Response() {
  GuardedReader("Load_Line1_Response", [&] {
    const std::string line = GetLine(1);
    // A leading '-' is not part of the code: "-1000|Error..." gives "1000".
    ResponseCode = Without(DelimitedField(line, '|', 0), '-');
    if (IsApproved()) {
      // The index is the field number, so Line1Values[0] is not filled; field 0 is the code and
      // lives in ResponseCode.
      for (int i = 1; i <= 4; ++i) Line1Values[static_cast<size_t>(i)] = DelimitedField(line, '|', i);
    } else {
      ErrorText = ResponseText();
    }
  });
}

// Takes the code and its text but no values. Unlike Load_Line1_Response, it sets ErrorText
// whatever the code is.
void TFZWebResponse::Load_ErrorResponse(const TLines& lines) {
  GuardedReader("Load_ErrorResponse", [&] {
    Lines = lines;
    ResponseCode = Without(DelimitedField(GetLine(1), '|', 0), '-');
    ErrorText = ResponseText();
  });
}

// Gives the start of the array a target stands for. The copy loops in Load check no bounds, so a
// layout's field count must not exceed the array's size: 8 for Line2 and Alt, 5 for VoidLine3.
std::string* TFZWebResponse::Values(TTarget target) {
  switch (target) {
    case TTarget::Line2: return Line2Values.data();
    case TTarget::Alt: return AltValues.data();
    case TTarget::VoidLine3: return VoidLine3Values.data();
    case TTarget::None: break;
  }
  return nullptr;
}

// True means that the answer could be read, not that it was approved: a decline also gives true,
// so the caller still has to ask IsApproved.
bool TFZWebResponse::Load(const TLayout& layout, const TLines& lines) {
  Refusal.clear();
  GuardedReader(layout.traceName, [&] {
    Lines = lines;
    Load_Line1_Response();
    // Leaves the lambda alone; Refusal is still empty, so Load returns true for the decline.
    if (!IsApproved()) return;
    const std::string line2 = GetLine(2);
    // An approval cut short, or without the line of its values, would store
    // and answer amounts the processor never gave: line 2 must carry every
    // field the row takes from it (the transaction id, the expiry value, the
    // balance before and the amount, as far as the operation reads them),
    // the amount as an amount. Fields after those may be left out.
    // A balance inquiry keeps line 2 apart; the row takes nothing from it.
    const int needed = layout.line2 == T::Line2 ? std::min(layout.line2Fields, kLine2FieldsUsed) : 0;
    // One more than the separators: "A|B|C" has two and counts three fields. An empty line counts
    // as one field, so a missing line is told apart by the number of lines below; for kMultiIssue,
    // which needs one field, that is the test that decides.
    const auto fields = static_cast<int>(std::count(line2.begin(), line2.end(), '|')) + 1;
    int64_t cents = 0;
    if (needed > 0 && lines.size() < 2) {
      Refusal = "the approved answer has no second line";
    } else if (fields < needed) {
      // A redemption needs min(8, 4) = 4 fields, so a second line "77|0|10.00" is refused with "3
      // of its 4 fields".
      Refusal = "the approved answer's second line has " + std::to_string(fields) + " of its " +
                std::to_string(needed) + " fields";
    } else if (needed == kLine2FieldsUsed &&
               !ParseAmountToCents(Without(DelimitedField(line2, '|', kLine2FieldsUsed - 1), ','), cents)) {
      // The separators were taken out before the test, so "1,234.56" is tried as "1234.56".
      Refusal = "the approved answer's amount is not an amount";
    }
    if (!Refusal.empty()) return;
    std::string* values2 = Values(layout.line2);
    // Fields beyond the needed ones may be absent and then read as empty: a void with four fields
    // leaves 4 and 5 empty.
    for (int i = 0; i < layout.line2Fields; ++i) values2[i] = DelimitedField(line2, '|', i);
    if (layout.voidField6) Line2Values[7] = DelimitedField(line2, '|', 6);
    if (std::string* values3 = Values(layout.line3)) {
      const std::string line3 = GetLine(3);
      for (int i = 0; i < layout.line3Fields; ++i) values3[i] = DelimitedField(line3, '|', i);
    }
  });
  return Refusal.empty();
}

bool TFZWebResponse::Load_GiftIssue_Response(const TLines& l) { return Load(kIssue, l); }
bool TFZWebResponse::Load_GiftRedemption_Response(const TLines& l) { return Load(kRedemption, l); }
bool TFZWebResponse::Load_GiftInquiry_Response(const TLines& l) { return Load(kInquiry, l); }
bool TFZWebResponse::Load_GiftVoid_Response(const TLines& l) { return Load(kVoid, l); }
bool TFZWebResponse::Load_GiftReturn_Response(const TLines& l) { return Load(kReturn, l); }
bool TFZWebResponse::Load_GiftReplace_Response(const TLines& l) { return Load(kReplace, l); }
bool TFZWebResponse::Load_GiftCombine_Response(const TLines& l) { return Load(kCombine, l); }
bool TFZWebResponse::Load_GiftActivate_Response(const TLines& l) { return Load(kActivate, l); }
bool TFZWebResponse::Load_GiftAdjustment_Response(const TLines& l) { return Load(kAdjustment, l); }
bool TFZWebResponse::Load_GiftMuliIssue_Response(const TLines& l) { return Load(kMultiIssue, l); }

// Traced for "-1,234.56": the comma goes, the sign is noted and taken off, "1234.56" becomes
// 123456 cents, and the sign returns as "-123456". For "SV REDEMPTION" it stays off, giving
// "123456". An empty amount is read as "0".
std::string TFZWebResponse::AmountForDatabase(const std::string& amount, const std::string& operationName) {
  std::string text = Without(amount.empty() ? std::string("0") : amount, ',');
  // Looked at after the commas went and before the dashes go, as the conversion below gets the
  // text without a sign.
  const bool negative = !text.empty() && text.front() == '-';
  text = Without(text, '-');
  int64_t cents = 0;
  // Read exactly to cents; a text that is no amount keeps only its digits.
  std::string digits = DecimalTextToCents(text, TCentsRounding::HalfAwayFromZero, cents) ? std::to_string(cents)
                                                                                         : Without(text, '.');
  if (negative && operationName != "SV REDEMPTION") digits.insert(0, "-");
  return digits;
}

TQVTransactionValues TFZWebResponse::TransactionRow(
    const std::string& operationName, const std::string& entryMode, const std::string& resultCode,
    const std::string& batchNo, const std::string& itemNo, const std::string& hostTransId,
    const std::string& description, const std::string& account, const std::string& expiry,
    const std::string& amount, const std::string& prevBalance, const std::string& balance,
    const std::string& hostDate, const std::string& hostTime, const std::string& registerNo,
    const std::string& clerk, const std::string& rawClerk, const std::string& rawReceipt,
    const std::string& rawRegister, const std::string& originalTransId) {
  const TGiftIni gift;
  TQVTransactionValues v;
  // The batch totals and the search for voided transactions both select on this value, so a row
  // stored with another one would be missed by them.
  v.QVPROCESSOR = "3";
  v.TRANTYPE = TQVDatabase::TranTypeCode(operationName);
  v.ACCOUNTENTRY = TQVDatabase::AccountEntryCode(entryMode);
  v.ACCOUNT = account;
  v.ACCOUNTX = MaskAccount(account);
  v.ACCOUNTTYPE = "GFT";
  v.EXPYYMM = expiry;
  v.DESCRIPTION = description;
  v.ITEMNO = itemNo;
  v.BATCHNO = batchNo;
  // The host's own date and time; DATE_TIME_LOCAL below comes from this machine's clock and is
  // what FirstDayOfBatch reads to find where a batch starts.
  v.DATE_TIME = TQVDatabase::HostDateTimeToSQL(hostDate, hostTime);
  v.RESULTCODE = resultCode;
  v.AMT = AmountForDatabase(amount, operationName);
  // AmountDigits reads decimals exactly, so only the thousands separators go.
  v.GIFT_BALANCEAMT = TQVDatabase::AmountDigits(Without(balance, ','));
  v.GIFT_PREVBALANCEAMT = TQVDatabase::AmountDigits(Without(prevBalance, ','));
  v.HOSTTRANSID = hostTransId;
  // GiftTransactionVoided compares this column to tell whether a transaction was already voided,
  // so a void has to pass the id here. Left out, it is empty.
  v.ORIGHOSTTRANSID = originalTransId;
  v.MERCHANTID = gift.StoreNumber;
  v.BANKID = gift.ClientID;
  v.CLERK = clerk;
  v.CLERK_RAW = rawClerk;
  v.RECEIPTNO_RAW = rawReceipt;
  v.REGISTER = registerNo;
  v.REGISTER_RAW = rawRegister;
  v.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow());
  return v;
}

bool TFZWebResponse::AppendTransactionFile(
    const std::string& operationName, const std::string& entryMode, const std::string& resultCode,
    const std::string& batchNo, const std::string& itemNo, const std::string& hostTransId,
    const std::string& description, const std::string& account, const std::string& expiry,
    const std::string& amount, const std::string& prevBalance, const std::string& balance,
    const std::string& hostDate, const std::string& hostTime, const std::string& registerNo,
    const std::string& clerk, const std::string& rawClerk, const std::string& rawReceipt,
    const std::string& rawRegister, const std::string& originalTransId) {
  // Opening the database and building the row are inside the try as well, so a standard exception
  // from either ends as false and not as an exception to the caller.
  try {
    TQVDatabase database;
    const TQVTransactionValues v =
        TransactionRow(operationName, entryMode, resultCode, batchNo, itemNo, hostTransId, description, account,
                       expiry, amount, prevBalance, balance, hostDate, hostTime, registerNo, clerk, rawClerk,
                       rawReceipt, rawRegister, originalTransId);
    TQVRowSpool spool = ServerSpool();
    // An outcome that is to be stored later counts as success: it is logged, and the result is
    // still true.
    if (StoreHostOutcome(database, v, ServerRowWriter(), spool) == TStoreOutcome::StoredLater) {
      TransactLog(true, 0, ReportStoredLater("AppendTransactionFile", v, EventSourceServer));
    }
    return true;
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: AppendTransactionFile- ") + e.what());
    // The account goes into the audit text masked. The false below is what tells the caller that
    // the row was not stored.
    AuditLinkError("AppendTransactionFile",
                   std::string("Row not stored: ") + e.what() + " (" + MaskAccount(account) + ")",
                   "Gift-card processor");
    return false;
  }
}

}  // namespace quorlen
