// The gift link's answers: the host's response code of the stored gift row,
// its description and the balance text the answer carries.
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include "common/base/text_helpers.h"
#include "common/settings/monitor_setup.h"
#include "common/store/last_tran_records.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/transact_log.h"
#include "platform/process.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/gift/fz_transaction.h"

namespace quorlen {

namespace {

struct TGiftCode {
  const char* Code;
  bool Approved;
  const char* Description;  // one ending in "(" is completed with the code and ")"
};

constexpr TGiftCode kGiftCodes[] = {
    {"0007", false, "Field edit errors ("},
    {"0008", false, "Unrecognized client, store, or terminal ("},
    {"0011", false, "Error in processing - try again ("},
    {"0014", false, "Account number not found ("},
    {"0015", false, "Illegal account number ("},
    {"0019", false, "Unrecognized store ("},
    {"0025", false, "Unrecognized terminal ("},
    {"0040", false, "Account number not available at this time ("},
    {"0041", false, "Amount out of limit ("},
    {"0042", false, "Amount incorrect ("},
    {"0043", false, "Incorrect transaction ("},
    {"0044", false, "Cannot void ("},
    {"0045", true, "Approved"},
    {"0046", true, "Approved with additional balance ("},
    {"0047", true, "Approved with at least one of the multiple account numbers rejected ("},
    {"0048", true, "Approved multiple issuance ("},
    {"0049", true, "Duplicate transmission ("},
    {"0050", false, "Illegal redemption method ("},
};
constexpr TGiftCode kUnknownCode{"", false, "Unknown error code ("};

constexpr const char* kTrainingAmount = "200";
constexpr const char* kTrainingBalance = "1597";
constexpr const char* kInsufficientFunds = "Insufficient funds.  $0.00 balance";
constexpr const char* kBalanceNotComputed = "APPROVED";

const TGiftCode& CodeRow(const std::string& code) {
  for (const auto& row : kGiftCodes) {
    if (code == row.Code) return row;
  }
  return kUnknownCode;
}

// A stored amount with its sign in front: every "+" dropped, and when a "-"
// remains, all of them dropped and one put in front ("1500-" is "-1500").
std::string SignInFront(const std::string& text) {
  std::string value = RemoveCharacter(text, '+');
  if (value.find('-') == std::string::npos) return value;
  return "-" + RemoveCharacter(value, '-');
}

bool IsZeroBalance(const std::string& balance) { return balance == "0" || balance == "000" || balance == "0.00"; }

bool ReadInteger(const std::string& text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The shortest decimal text of hundredths ("-1000" of -100000, "12.5" of 1250).
std::string ShortestDecimal(int64_t hundredths) {
  const bool negative = hundredths < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  std::string text = std::to_string(magnitude / 100);
  const uint64_t fraction = magnitude % 100;
  if (fraction != 0) {
    text += "." + PadLeft(std::to_string(fraction), '0', 2);
    if (text.back() == '0') text.pop_back();
  }
  return negative ? "-" + text : text;
}

// The host's amount (cents) less the record's amount (dollars) as cents,
// worked exactly; "APPROVED" when either is not a number.
std::string RecomputedBalance(const std::string& amount, const std::string& recordAmount) {
  int64_t amountHundredths = 0;
  int64_t recordCents = 0;
  if (!DecimalTextToCents(amount, TCentsRounding::HalfAwayFromZero, amountHundredths) ||
      !DecimalTextToCents(recordAmount, TCentsRounding::HalfAwayFromZero, recordCents))
    return kBalanceNotComputed;
  return ShortestDecimal(amountHundredths - recordCents * 100);
}

// An integer balance in cents as dollars "###0.00;-###0.00"; "0.00" for a
// text that is no integer.
std::string FormattedBalance(const std::string& balance) {
  int64_t cents = 0;
  if (!ReadInteger(balance, cents)) return "0.00";
  return CentsToAmountText(cents);
}

}  // namespace

void TFZStoreValueTransactions::GetGiftTranResultCode(TQVTran& tran) {
  ReadCallRow("GetGiftTranResultCode", tran, [&] {
    PumpMessages();
    // The row FennickCom spooled while the database was busy, else the newest
    // stored one; the server reads its own database, whatever the
    // local-modem option says.
    TQVTransactionValues spooled;
    const bool wasSpooled = SpooledRowOfTheCall(TLinkServer::FennickCom, FBefore, FMethod, spooled);
    const auto row = wasSpooled ? std::make_unique<TLastGFTranFileRecord>(spooled)
                                : std::make_unique<TLastGFTranFileRecord>(false, true);
    if (!wasSpooled && !IsNewerRow(row->QVID, FBefore.NewestRow)) {
      DeclineNotRecorded(tran, FMethod, "Gift-card processor");
      return;
    }
    ResultOfRow(*row, tran);
    TransactLog(false, 0, "Result: " + row->RESULTCODE);
  });
}

bool TFZStoreValueTransactions::KnowsCode(const std::string& code) { return &CodeRow(code) != &kUnknownCode; }

void TFZStoreValueTransactions::ResultOfRow(const TLastGFTranFileRecord& row, TQVTran& tran) {
  tran.RESULT_APPROVALCODE = row.RESULTCODE;
  const TGiftCode& entry = CodeRow(row.RESULTCODE);
  tran.RESULT_SUCCESS = entry.Approved;
  tran.RESULT_DESCRIPTION = entry.Description;
  if (tran.RESULT_DESCRIPTION.back() == '(') tran.RESULT_DESCRIPTION += row.RESULTCODE + ")";
  if (tran.RESULT_SUCCESS) {
    GuardedReader("GetFZAnswerFileText", [&] {
      std::string amount;
      std::string balance;
      GiftAnswerOf(row, amount, balance);
      AnswerFileText(tran, amount, balance);
    });
  }
}

void TFZStoreValueTransactions::GiftAnswerOf(const TLastGFTranFileRecord& row, std::string& amount,
                                             std::string& balance) {
  if (TMonitorSetup().Training) {
    amount = kTrainingAmount;
    balance = kTrainingBalance;
    return;
  }
  amount = SignInFront(row.AMT);
  balance = SignInFront(row.GIFT_BALANCEAMT);
}

void TFZStoreValueTransactions::GetLastGiftAnswer(std::string& amount, std::string& balance) {
  // In training no row is read: the training values stand.
  GiftAnswerOf(TLastGFTranFileRecord(false, !TMonitorSetup().Training), amount, balance);
}

void TFZStoreValueTransactions::GetFZAnswerFileText(TQVTran& tran) {
  GuardedReader("GetFZAnswerFileText", [&] {
    std::string amount;
    std::string balance;
    GetLastGiftAnswer(amount, balance);
    AnswerFileText(tran, amount, balance);
  });
}

void TFZStoreValueTransactions::AnswerFileText(TQVTran& tran, std::string amount, std::string balance) {
  if (amount.empty()) amount = "0.00";
  if (tran.AMOUNT.empty()) tran.AMOUNT = "0.00";
  const int type = tran.TRANSACTIONTYPE;
  if (tran.RESULT_SUCCESS && IsZeroBalance(balance) && type != ttGiftAdjustment && type != ttGiftVoid &&
      type != ttQVVoid) {
    if (amount == "0" && type == ttGiftPurchase) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = kInsufficientFunds;
    } else {
      balance = RecomputedBalance(amount, tran.AMOUNT);
    }
  }
  if (tran.RESULT_SUCCESS && balance != kBalanceNotComputed) balance = FormattedBalance(balance);
  tran.RESULT_BALANCE = balance;
}

}  // namespace quorlen
