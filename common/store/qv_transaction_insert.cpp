#include "common/store/qv_transaction_insert.h"

#include <array>
#include <cctype>
#include <chrono>
#include <exception>
#include <optional>

#include "common/store/qv_database.h"
#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "common/settings/settings_helpers.h"
#include "common/store/report_utility.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

enum TValueKind {
  kPlain,      // as given; empty is NULL
  kTranType,   // empty is 999
  kEncrypted,  // stored only encrypted; a value that cannot be encrypted is an error
  kLocalTime,  // empty is the local time of the insert
};

struct TInsertColumn {
  const char* Name;
  std::string TQVTransactionValues::*Value;
  TValueKind Kind;
  bool ServerStores;  // a column of the server's links' rows
};

// The columns of the insert after QVID, in the order of the statement. The
// server's links fix the two version columns themselves.
constexpr std::array<TInsertColumn, 62> kInsertColumns = {{
    {"QVPROCESSOR", &TQVTransactionValues::QVPROCESSOR, kPlain, true},
    {"QVVERSION", &TQVTransactionValues::QVVERSION, kPlain, false},
    {"QVRECORDVERSION", &TQVTransactionValues::QVRECORDVERSION, kPlain, false},
    {"TRANTYPE", &TQVTransactionValues::TRANTYPE, kTranType, true},
    {"ACCOUNTENTRY", &TQVTransactionValues::ACCOUNTENTRY, kPlain, true},
    {"ACCOUNT", &TQVTransactionValues::ACCOUNT, kEncrypted, true},
    {"EXPYYMM", &TQVTransactionValues::EXPYYMM, kPlain, true},
    {"DESCRIPTION", &TQVTransactionValues::DESCRIPTION, kPlain, true},
    {"ITEMNO", &TQVTransactionValues::ITEMNO, kPlain, true},
    {"BATCHNO", &TQVTransactionValues::BATCHNO, kPlain, true},
    {"BATCHAMT", &TQVTransactionValues::BATCHAMT, kPlain, true},
    {"DATE_TIME", &TQVTransactionValues::DATE_TIME, kPlain, true},
    {"RESULTCODE", &TQVTransactionValues::RESULTCODE, kPlain, true},
    {"APPROVALCODE", &TQVTransactionValues::APPROVALCODE, kPlain, true},
    {"AMT", &TQVTransactionValues::AMT, kPlain, true},
    {"AMT2", &TQVTransactionValues::AMT2, kPlain, true},
    {"RECEIPTNO", &TQVTransactionValues::RECEIPTNO, kPlain, true},
    {"CHECK_CUSTOMERID", &TQVTransactionValues::CHECK_CUSTOMERID, kEncrypted, true},
    {"CHECK_STATECODE", &TQVTransactionValues::CHECK_STATECODE, kEncrypted, true},
    {"CLERK", &TQVTransactionValues::CLERK, kPlain, true},
    {"AUTHCHAR", &TQVTransactionValues::AUTHCHAR, kPlain, true},
    {"AUTHTRANSID", &TQVTransactionValues::AUTHTRANSID, kPlain, true},
    {"AVSRESULT", &TQVTransactionValues::AVSRESULT, kPlain, true},
    {"CVVRESULT", &TQVTransactionValues::CVVRESULT, kPlain, true},
    {"CLERK_RAW", &TQVTransactionValues::CLERK_RAW, kPlain, true},
    {"RECEIPTNO_RAW", &TQVTransactionValues::RECEIPTNO_RAW, kPlain, true},
    {"REGISTER_RAW", &TQVTransactionValues::REGISTER_RAW, kPlain, true},
    {"POSENTRYMODE", &TQVTransactionValues::POSENTRYMODE, kPlain, true},
    {"MARKETDATA", &TQVTransactionValues::MARKETDATA, kPlain, true},
    {"MERCHANTTYPE", &TQVTransactionValues::MERCHANTTYPE, kPlain, true},
    {"MERCHANTID", &TQVTransactionValues::MERCHANTID, kPlain, true},
    {"BANKID", &TQVTransactionValues::BANKID, kPlain, true},
    {"ACQUIRERREFDATA", &TQVTransactionValues::ACQUIRERREFDATA, kPlain, true},
    {"REVERSALNO", &TQVTransactionValues::REVERSALNO, kPlain, true},
    {"ACCOUNTX", &TQVTransactionValues::ACCOUNTX, kPlain, true},
    {"ACCOUNTTYPE", &TQVTransactionValues::ACCOUNTTYPE, kPlain, true},
    {"DATE_TIME_LOCAL", &TQVTransactionValues::DATE_TIME_LOCAL, kLocalTime, true},
    {"SETTLE_BATCHCNT", &TQVTransactionValues::SETTLE_BATCHCNT, kPlain, true},
    {"SETTLE_CCPURCHASECNT", &TQVTransactionValues::SETTLE_CCPURCHASECNT, kPlain, true},
    {"SETTLE_CCPURCHASEAMT", &TQVTransactionValues::SETTLE_CCPURCHASEAMT, kPlain, true},
    {"SETTLE_CCRETURNCNT", &TQVTransactionValues::SETTLE_CCRETURNCNT, kPlain, true},
    {"SETTLE_CCRETURNAMT", &TQVTransactionValues::SETTLE_CCRETURNAMT, kPlain, true},
    {"SETTLE_DBPURCHASECNT", &TQVTransactionValues::SETTLE_DBPURCHASECNT, kPlain, true},
    {"SETTLE_DBPURCHASEAMT", &TQVTransactionValues::SETTLE_DBPURCHASEAMT, kPlain, true},
    {"SETTLE_DBRETURNCNT", &TQVTransactionValues::SETTLE_DBRETURNCNT, kPlain, true},
    {"SETTLE_DBRETURNAMT", &TQVTransactionValues::SETTLE_DBRETURNAMT, kPlain, true},
    {"DEBIT_ACCOUNTTYPE", &TQVTransactionValues::DEBIT_ACCOUNTTYPE, kPlain, true},
    {"DEBIT_REFERENCENO", &TQVTransactionValues::DEBIT_REFERENCENO, kPlain, true},
    {"DEBIT_TRACENO", &TQVTransactionValues::DEBIT_TRACENO, kPlain, true},
    {"GIFT_BALANCEAMT", &TQVTransactionValues::GIFT_BALANCEAMT, kPlain, true},
    {"GIFT_PREVBALANCEAMT", &TQVTransactionValues::GIFT_PREVBALANCEAMT, kPlain, true},
    {"HOSTTRANSID", &TQVTransactionValues::HOSTTRANSID, kPlain, true},
    {"ORIGAMT", &TQVTransactionValues::ORIGAMT, kPlain, true},
    {"SALESTAXAMT", &TQVTransactionValues::SALESTAXAMT, kPlain, true},
    {"ORIGHOSTTRANSID", &TQVTransactionValues::ORIGHOSTTRANSID, kPlain, true},
    {"CLIENTIPADDRESS", &TQVTransactionValues::CLIENTIPADDRESS, kPlain, true},
    {"CURRENCY", &TQVTransactionValues::CURRENCY, kPlain, true},
    {"REGISTER", &TQVTransactionValues::REGISTER, kPlain, true},
    {"CASHBACKAMT", &TQVTransactionValues::CASHBACKAMT, kPlain, false},
    {"RECURRING", &TQVTransactionValues::RECURRING, kPlain, false},
    {"PURCHASECARD", &TQVTransactionValues::PURCHASECARD, kPlain, false},
    {"CONTACTLESS", &TQVTransactionValues::CONTACTLESS, kPlain, false},
}};

bool IsInsertColumn(const std::string& name) {
  for (const TInsertColumn& column : kInsertColumns) {
    if (name == column.Name) return true;
  }
  return false;
}

// The writer's fixed value of a column, or null when it has none.
const std::string* FixedValueOf(const TQVRowWriter& writer, const char* column) {
  for (const TQVColumnValue& fixed : writer.FixedValues) {
    if (fixed.Column == column) return &fixed.Value;
  }
  return nullptr;
}

bool StoresColumn(const TQVRowWriter& writer, const char* column) {
  for (const std::string& name : writer.Columns) {
    if (name == column) return true;
  }
  return false;
}

// A writer that names a column the insert does not know is a fault of the writer.
void CheckWriter(const TQVRowWriter& writer) {
  for (const TQVColumnValue& fixed : writer.FixedValues) {
    if (!IsInsertColumn(fixed.Column)) throw EQuorlenError("Unknown column - " + fixed.Column);
  }
  for (const std::string& name : writer.Columns) {
    if (!IsInsertColumn(name)) throw EQuorlenError("Unknown column - " + name);
  }
}

struct TNameCode {
  const char* Name;
  const char* Code;
};

// Method names of the EFSNet service. Read backwards too (a stored code to
// its method name): the first name of a code is its name, and "999" has none.
constexpr TNameCode kEfsNetOperationCodes[] = {
    {"CreditCardCharge", "1"},
    {"CreditCardAuthorize", "7"},
    {"CreditCardAuthorizationWithAuthentication", "999"},
    {"CreditCardVoiceAuthorize", "3"},
    {"CreditCardSettle", "10"},
    {"CreditCardCapture", "999"},
    {"CreditCardRefund", "999"},
    {"CreditCardCredit", "4"},
    {"DebitCardCharge", "100"},
    {"DebitCardCredit", "101"},
    {"DebitCardChargePINless", "104"},
    {"FoodStampCharge", "500"},
    {"FoodStampCredit", "501"},
    {"FoodStampVoucher", "502"},
    {"CashBenefitCharge", "503"},
    {"BenefitsBalanceInquiry", "504"},
    {"GiftCardCharge", "402"},
    {"GiftCardRefund", "999"},
    {"GiftCardCredit", "405"},
    {"GiftCardBalanceInquiry", "406"},
    {"GiftCardActivate", "401"},
    {"GiftCardDeactivate", "415"},
    {"GiftCardBalanceIncrease", "416"},
    {"StarCheck", "201"},
    {"SafeCheckVerify", "202"},
    {"SafeCheckTransfer", "203"},
    // Stored one code below the EFS names of QVTRANTYPE; the history converter
    // stores them the same way, so both stay so.
    {"RequestPassThrough", "305"},
    {"Void", "6"},
    {"TimeOutReversal", "303"},
    {"GetProcessorTotals", "304"},
};

constexpr const char* kUnknownTranType = "999";

// Operation names of the gift-card processor.
constexpr TNameCode kGiftProcessorCodes[] = {
    {"SV ISSUANCE", "400"},
    {"SV ACTIVATION", "401"},
    {"SV REDEMPTION", "402"},
    {"SV TRANSACTION VOID", "403"},
    {"SV ADJUSTMENT", "404"},
    {"SV RETURN ISSUANCE", "405"},
    {"SV BALANCE INQUIRY", "406"},
    {"SV MULTI ISSUANCE", "407"},
    {"SV MULTI ISSUANCE VALUE", "408"},
    {"SV ACCOUNT COMBINATION", "409"},
    {"SV ACCOUNT REPLACEMENT", "410"},
    {"SV BATCH CLOSEOUT", "411"},
    {"SV TIP REDEMPTION", "412"},
    {"SV CANCEL", "413"},
    {"SV REACTIVATE", "414"},
};

constexpr TNameCode kEntryCodes[] = {
    {"KEYED", "K"},
    {"SWIPED", "S"},
    {"M", "K"},
    {"S", "S"},
};

// Card brand names and their account type codes.
constexpr TNameCode kBrandCodes[] = {
    {"MasterCard", "MAS"},
    {"VISA", "VIS"},
    {"American Express", "AMX"},
    {"Diners Club", "DIN"},
    {"Discover", "DIS"},
    {"JCB", "JCB"},
};

const char* FindCode(const TNameCode* begin, const TNameCode* end, const std::string& name, const char* fallback) {
  for (const TNameCode* entry = begin; entry != end; ++entry) {
    if (name == entry->Name) return entry->Code;
  }
  return fallback;
}

// The marks of spooled rows: each spooled row's identity beside the QVID it
// was stored under, kept for good (one short row per spooled outcome).
constexpr const char* kSpoolMarkTable =
    "create table if not exists QVSPOOLED (SPOOLID varchar(80) primary key, QVID integer)";

std::string LocalTimeText() { return FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow()); }

// This thread's last failure of an insert and when it came; cleared by one
// that succeeds. The same failure again within the window is one episode.
constexpr std::chrono::seconds kRepeatedFailureWindow{10};
thread_local std::string lastInsertFailure;
thread_local std::chrono::steady_clock::time_point lastInsertFailureAt;

}  // namespace

std::string TQVDatabase::NextQVID(TQVMissingCounter missing) {
  Exec("select NEXTQVID from QVTRANID");
  if (Next()) {
    const std::string id = Column(1).AsString();
    Exec("update QVTRANID set NEXTQVID = NEXTQVID+1");
    return id;
  }
  // The counter row is missing: continue after the highest stored id.
  Exec("select max(QVID)+1 from QVTRANSACTION");
  const int64_t id = (Next() ? Column(1).AsInteger() : 0) + (missing == TQVMissingCounter::SkipOne ? 1 : 0);
  Exec("insert into QVTRANID (NEXTQVID) values (?)", {id + 1});
  return std::to_string(id);
}

std::vector<TQVTransactionField> TransactionFields() {
  std::vector<TQVTransactionField> fields;
  fields.reserve(kInsertColumns.size());
  for (const TInsertColumn& column : kInsertColumns) fields.push_back({column.Name, column.Value});
  return fields;
}

const TQVRowWriter& ServerRowWriter() {
  static const TQVRowWriter writer = [] {
    TQVRowWriter w;
    w.FixedValues = {{"QVVERSION", kInsertQVVersion}, {"QVRECORDVERSION", kInsertRecordVersion}};
    for (const TInsertColumn& column : kInsertColumns) {
      if (column.ServerStores) w.Columns.emplace_back(column.Name);
    }
    return w;
  }();
  return writer;
}

bool TQVDatabase::InsertTransaction(const TQVTransactionValues& values, const TQVRowWriter& writer,
                                    std::string* storedId) {
  return InsertRow(values, writer, storedId, nullptr);
}

bool TQVDatabase::InsertSpooledTransaction(const TQVTransactionValues& values, const TQVRowWriter& writer,
                                           const std::string& spoolId, std::string* storedId) {
  return InsertRow(values, writer, storedId, &spoolId);
}

void TQVDatabase::EnsureSpoolMarks() {
  Exec(kSpoolMarkTable);
  // A table made by an earlier build holds the identity alone.
  Exec("select count(*) from pragma_table_info('QVSPOOLED') where upper(name) = 'QVID'");
  if (Next() && Column(1).AsInteger() == 0) Exec("alter table QVSPOOLED add column QVID integer");
}

bool TQVDatabase::SpooledRowId(const std::string& spoolId, std::string& qvid) {
  qvid.clear();
  // A read only: it must not wait for the write lock another program holds.
  Exec("select count(*) from pragma_table_info('QVSPOOLED') where upper(name) = 'QVID'");
  if (!Next() || Column(1).AsInteger() == 0) return false;
  Exec("select QVID from QVSPOOLED where SPOOLID = ?", {spoolId});
  if (!Next()) return false;
  qvid = Column(1).AsString();
  return true;
}

bool TQVDatabase::RowOfRequestLine(const std::string& requestLine, std::string& qvid) {
  qvid.clear();
  if (requestLine.empty()) return false;
  // Read at start while a reversal may be writing beside: a busy database is waited for.
  ExecWaiting("select count(*) from pragma_table_info('QVSPOOLED') where upper(name) = 'QVID'");
  if (!Next() || Column(1).AsInteger() == 0) return false;
  // The line follows the first '@' of the mark (CallIdentityFor). Of a
  // request of several calls, each carrying the line, the last one's row is
  // the request's outcome.
  ExecWaiting("select QVID from QVSPOOLED where instr(SPOOLID, '@') > 0 and "
       "substr(SPOOLID, instr(SPOOLID, '@') + 1) = ? and QVID is not null order by QVID desc limit 1",
       {requestLine});
  if (!Next()) return false;
  qvid = Column(1).AsString();
  return true;
}

bool TQVDatabase::InsertRow(const TQVTransactionValues& values, const TQVRowWriter& writer, std::string* storedId,
                            const std::string* spoolId) {
  try {
    CheckWriter(writer);
    std::optional<TQVEncrypt> cardDataKey;
    if (!writer.Encrypt) cardDataKey.emplace();
    std::string columns = "QVID";
    TQVParams params(1);  // the id, bound once it is handed out
    for (const auto& column : kInsertColumns) {
      const std::string* fixed = FixedValueOf(writer, column.Name);
      if (fixed == nullptr && !StoresColumn(writer, column.Name)) continue;
      std::string value = fixed != nullptr ? *fixed : values.*column.Value;
      switch (fixed != nullptr ? kPlain : column.Kind) {
        case kPlain:
          break;
        case kTranType:
          if (value.empty()) value = "999";
          break;
        case kEncrypted: {
          if (value.empty()) break;  // stored as NULL; nothing to encrypt
          std::string encrypted;
          bool done = true;
          if (writer.Encrypt) {
            done = writer.Encrypt(value, encrypted);
          } else {
            encrypted = cardDataKey->EncryptString(value);
          }
          // Only a blank value may be stored as NULL; losing a card number
          // to a failed encryption must not look like success.
          if (!done || (encrypted.empty() && !Trim(value).empty())) {
            throw EQuorlenError(std::string("Cannot encrypt ") + column.Name);
          }
          value = std::move(encrypted);
          break;
        }
        case kLocalTime:
          if (value.empty()) value = LocalTimeText();
          break;
      }
      columns += ", ";
      columns += column.Name;
      params.push_back(TQVParam::TextOrNull(std::move(value)));
    }
    const std::string sql = "insert into QVTRANSACTION (" + columns + ") VALUES (" + ParamList(params.size()) + ")";
    std::string id;
    bool inserted = false;
    RunWriteTransaction([&] {
      inserted = false;
      if (spoolId != nullptr) {
        // The mark of a spooled row is stored with the row, in the same
        // commit: a row whose mark is there is in, whatever became of its file.
        EnsureSpoolMarks();
        Exec("select 1 from QVSPOOLED where SPOOLID = ?", {*spoolId});
        if (RecordCount() > 0) return;
      }
      id = NextQVID(writer.MissingCounter);
      params[0] = TQVParam::TextOrNull(id);
      Exec(sql, params);
      if (spoolId != nullptr) Exec("insert into QVSPOOLED (SPOOLID, QVID) values (?, ?)", {*spoolId, id});
      inserted = true;
    });
    lastInsertFailure.clear();
    if (!inserted) return false;
    if (storedId != nullptr) *storedId = id;
  } catch (const std::exception& e) {
    // A store that fails tries again at once through the spool and its flush:
    // the same failure (a full disk) is traced once, not once for each try.
    const auto now = std::chrono::steady_clock::now();
    if (lastInsertFailure != e.what() || now - lastInsertFailureAt > kRepeatedFailureWindow) {
      TransactLog(true, 0, std::string("ERROR: InsertTransaction- ") + e.what());
    }
    lastInsertFailure = e.what();
    lastInsertFailureAt = now;
    throw;
  }
  return true;
}

std::string TQVDatabase::TranTypeCode(const std::string& operationName) {
  const char* code = FindCode(std::begin(kEfsNetOperationCodes), std::end(kEfsNetOperationCodes), operationName,
                              nullptr);
  if (code != nullptr) return code;
  return FindCode(std::begin(kGiftProcessorCodes), std::end(kGiftProcessorCodes), operationName, kUnknownTranType);
}

std::string TQVDatabase::MethodNameOfTranType(const std::string& code) {
  if (code == kUnknownTranType) return "";
  for (const TNameCode& entry : kEfsNetOperationCodes) {
    if (code == entry.Code) return entry.Name;
  }
  return "";
}

std::string TQVDatabase::AccountEntryCode(const std::string& entryMode) {
  return FindCode(std::begin(kEntryCodes), std::end(kEntryCodes), UpperCase(entryMode), "9");
}

std::string TQVDatabase::AmountDigits(const std::string& amount) {
  if (amount.empty()) return amount;
  // Read as an exact decimal, so "5" is 500 cents and "5.5" is 550, not 5 and 55.
  int64_t cents = 0;
  if (!ParseAmountToCents(amount, cents)) throw EQuorlenError("Invalid amount - " + amount);
  return std::to_string(cents);
}

std::string TQVDatabase::HostDateTimeToSQL(const std::string& date, const std::string& time) {
  if (date.empty() || time.empty()) return "";
  std::string result;
  if (date.size() == 8) {
    result = SubText(date, 1, 4) + "-" + SubText(date, 5, 2) + "-" + SubText(date, 7, 2);
  } else if (date.size() == 6) {
    result = "20" + SubText(date, 1, 2) + "-" + SubText(date, 3, 2) + "-" + SubText(date, 5, 2);
  }
  result += " " + SubText(time, 1, 2) + ":" + SubText(time, 3, 2) + ":" + SubText(time, 5, 2);
  return result;
}

std::string TQVDatabase::AccountTypeCode(const std::string& account) {
  return FindCode(std::begin(kBrandCodes), std::end(kBrandCodes), CardTypeName(account), "999");
}

}  // namespace quorlen
