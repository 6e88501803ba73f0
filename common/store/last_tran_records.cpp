/*
 * Turns one stored or pending transaction row into a record of plain text fields. Two tables pair
 * each record field with a database column and a treatment, and one shared loop walks them, so
 * both record types differ mainly in table, type names and trimming. A load first empties the
 * fields, then asks for the newest fitting qvid, then reads that whole row through the same
 * database object, which makes the order of the queries matter. A row not stored yet takes the
 * same loop, but its values come from memory and skip decryption.
 */
#include "common/store/last_tran_records.h"

#include <array>
#include <string_view>
#include <vector>

#include "common/store/gift_type_names.h"
#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/settings/settings_helpers.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_transaction_insert.h"

namespace quorlen {

namespace {

// Differs from an empty field on purpose: "n/a" means a load looked and found no row, while empty
// can be a blank column or a record that was not loaded.
constexpr const char* kNotAvailable = "n/a";

// Reads wait under the busy rule: another program's write (KdrCom's row, the
// not-captured tool's mark) locks the database for a moment only, and must
// not fail the request.
void Select(TQVDatabase& database, const std::string& sql, const TQVParams& params = {}) {
  database.ExecWaiting(sql, params);
}

enum TTreatment {
  kAsStored,
  kTypeName,  // the record's own name of the stored type code
  kDecrypt,
  // For example "712" is padded to "0712" and becomes "1207". Without the padding, a value that
  // lost its leading zero would be split in the wrong place.
  kExpiryMMYY,  // stored YYMM, padded to four, halves swapped
  kDatePart,    // "YYYYMMDD" of a "YYYY-MM-DD hh:nn:ss" text
  kTimePart,    // "hhnnss" of it
};

// One table row: the member to fill, the column it comes from and how the text is changed on the
// way. Being a template on the record type, it keeps a field of one record out of the other's
// table at compile time.
template <typename Record>
struct TFieldSource {
  std::string Record::*Field;
  const char* Column;
  TTreatment Treatment;
};

using TTwlField = TFieldSource<TLastTranFileRecord>;
using TGiftField = TFieldSource<TLastGFTranFileRecord>;
using R = TLastTranFileRecord;
using G = TLastGFTranFileRecord;

// A column may feed several fields: EXPYYMM fills both expiry forms, and DATE_TIME a date and a
// time. A field added to the record needs a row here, or it is neither filled, emptied nor set to
// "n/a".
constexpr TTwlField kTwlFields[] = {
    {&R::QVRECORDVERSION, "QVRECORDVERSION", kAsStored},
    {&R::TRANTYPENAME, "TRANTYPE", kTypeName},
    {&R::ACCOUNTENTRY, "ACCOUNTENTRY", kAsStored},
    {&R::ACCOUNT, "ACCOUNT", kDecrypt},
    {&R::EXPMMYY, "EXPYYMM", kExpiryMMYY},
    {&R::EXPYYMM, "EXPYYMM", kAsStored},
    {&R::DESCRIPTION, "DESCRIPTION", kAsStored},
    {&R::ITEMNO, "ITEMNO", kAsStored},
    {&R::BATCHNO, "BATCHNO", kAsStored},
    {&R::BATCHAMT, "BATCHAMT", kAsStored},
    {&R::TRANDATE, "DATE_TIME", kDatePart},
    {&R::TRANTIME, "DATE_TIME", kTimePart},
    {&R::RESULTCODE, "RESULTCODE", kAsStored},
    {&R::APPROVALCODE, "APPROVALCODE", kAsStored},
    {&R::AMT, "AMT", kAsStored},
    {&R::AMT2, "AMT2", kAsStored},
    {&R::RECEIPTNO, "RECEIPTNO", kAsStored},
    {&R::CHECK_CUSTOMERID, "CHECK_CUSTOMERID", kDecrypt},
    {&R::CHECK_STATECODE, "CHECK_STATECODE", kDecrypt},
    {&R::CLERK, "CLERK", kAsStored},
    {&R::AUTHCHAR, "AUTHCHAR", kAsStored},
    {&R::AUTHTRANSID, "AUTHTRANSID", kAsStored},
    {&R::AVSRESULT, "AVSRESULT", kAsStored},
    {&R::CVVRESULT, "CVVRESULT", kAsStored},
    {&R::CLERK_RAW, "CLERK_RAW", kAsStored},
    {&R::RECEIPTNO_RAW, "RECEIPTNO_RAW", kAsStored},
    {&R::REGISTER_RAW, "REGISTER_RAW", kAsStored},
    {&R::POSENTRYMODE, "POSENTRYMODE", kAsStored},
    {&R::MARKETDATA, "MARKETDATA", kAsStored},
    {&R::MERCHANTTYPE, "MERCHANTTYPE", kAsStored},
    {&R::MERCHANTID, "MERCHANTID", kAsStored},
    {&R::BANKID, "BANKID", kAsStored},
    {&R::ROUTINGNO, "ROUTINGNO", kAsStored},
    {&R::REVERSALNO, "REVERSALNO", kAsStored},
    {&R::ACQUIRERREFDATA, "ACQUIRERREFDATA", kAsStored},
    {&R::ACCOUNTX, "ACCOUNTX", kAsStored},
    {&R::ACCOUNTTYPE, "ACCOUNTTYPE", kAsStored},
    {&R::LOCALDATE, "DATE_TIME_LOCAL", kDatePart},
    {&R::LOCALTIME, "DATE_TIME_LOCAL", kTimePart},
    {&R::SETTLE_BATCHCNT, "SETTLE_BATCHCNT", kAsStored},
    {&R::SETTLE_CCPURCHASECNT, "SETTLE_CCPURCHASECNT", kAsStored},
    {&R::SETTLE_CCPURCHASEAMT, "SETTLE_CCPURCHASEAMT", kAsStored},
    {&R::SETTLE_CCRETURNCNT, "SETTLE_CCRETURNCNT", kAsStored},
    {&R::SETTLE_CCRETURNAMT, "SETTLE_CCRETURNAMT", kAsStored},
    {&R::SETTLE_DBPURCHASECNT, "SETTLE_DBPURCHASECNT", kAsStored},
    {&R::SETTLE_DBPURCHASEAMT, "SETTLE_DBPURCHASEAMT", kAsStored},
    {&R::SETTLE_DBRETURNCNT, "SETTLE_DBRETURNCNT", kAsStored},
    {&R::SETTLE_DBRETURNAMT, "SETTLE_DBRETURNAMT", kAsStored},
    {&R::QVID, "QVID", kAsStored},
};

// TRANTYPE is named here by the gift record's own TranTypeName, and the expiry is given only as
// stored.
constexpr TGiftField kGiftFields[] = {
    {&G::TRANTYPENAME, "TRANTYPE", kTypeName},
    {&G::ACCOUNTENTRY, "ACCOUNTENTRY", kAsStored},
    {&G::RESULTCODE, "RESULTCODE", kAsStored},
    {&G::BATCHNO, "BATCHNO", kAsStored},
    {&G::ITEMNO, "ITEMNO", kAsStored},
    {&G::HOSTTRANSID, "HOSTTRANSID", kAsStored},
    {&G::DESCRIPTION, "DESCRIPTION", kAsStored},
    {&G::ACCOUNT, "ACCOUNT", kDecrypt},
    {&G::EXPYYMM, "EXPYYMM", kAsStored},
    {&G::AMT, "AMT", kAsStored},
    {&G::GIFT_PREVBALANCEAMT, "GIFT_PREVBALANCEAMT", kAsStored},
    {&G::GIFT_BALANCEAMT, "GIFT_BALANCEAMT", kAsStored},
    {&G::TRANDATE, "DATE_TIME", kDatePart},
    {&G::TRANTIME, "DATE_TIME", kTimePart},
    {&G::REGISTER, "REGISTER", kAsStored},
    {&G::CLERK, "CLERK", kAsStored},
    {&G::CLERK_RAW, "CLERK_RAW", kAsStored},
    {&G::RECEIPTNO_RAW, "RECEIPTNO_RAW", kAsStored},
    {&G::QVID, "QVID", kAsStored},
};

// Result codes of the first processor that mean approved.
constexpr const char* kTwlApprovedCodes = "('000','0P1','006','0NC')";

// The first processor's type codes and their names among the history type names.
struct TTypeName {
  const char* Code;
  // Index into HistoryTypeNames, so reordering that list changes the names given here.
  size_t HistoryName;
};

// The indexes do not follow the codes: "8" takes entry 15 and "9" entry 14. Codes are compared as
// text, so "08" would match nothing.
constexpr TTypeName kTwlTypeNames[] = {
    {"1", 0},   {"2", 1},    {"3", 2},    {"4", 4},    {"5", 5},    {"6", 6},    {"7", 9},
    {"8", 15},  {"9", 14},   {"12", 16},  {"100", 10}, {"101", 11}, {"102", 12}, {"103", 13},
    {"200", 8}, {"300", 17}, {"301", 19}, {"302", 18},
};

// Reaches exactly the fields the table lists, and is used both to empty a record and to mark it as
// having no row.
template <typename Record, size_t N>
void SetAll(Record& record, const TFieldSource<Record> (&fields)[N], const std::string& value) {
  for (const auto& field : fields) record.*field.Field = value;
}

// Fills the record's fields from the values a row's columns give; a
// decrypted field is given plain by `decrypt`.
template <typename Record, size_t N, typename ValueOf, typename Decrypt>
void FillFields(Record& record, const TFieldSource<Record> (&fields)[N], ValueOf valueOf, Decrypt decrypt,
                bool trim) {
  for (const auto& field : fields) {
    std::string value = valueOf(field.Column);
    // Trimming comes before the treatment, so a type code with blanks around it is still
    // recognised; blanks inside a decrypted value are kept.
    if (trim) value = Trim(value);
    switch (field.Treatment) {
      case kAsStored:
        break;
      case kTypeName:
        // Resolved by the record type at compile time, so each record must have a static
        // TranTypeName.
        value = Record::TranTypeName(value);
        break;
      case kDecrypt:
        value = decrypt(value);
        break;
      case kExpiryMMYY:
        value = ExpiryMMYYToYYMM(PadLeft(value, '0', 4));
        break;
      case kDatePart:
        value = SqlDateToYYYYMMDD(value);
        break;
      case kTimePart:
        // A time part of "14:07:09" becomes "140709".
        value = SqlDateToHHNNSS(value);
        break;
    }
    record.*field.Field = std::move(value);
  }
}

// Selects the row of the id the first query of `database` gave (if it gave
// one) and fills the record from it; false when there is no such row.
template <typename Record, size_t N>
bool FillFromRow(Record& record, const TFieldSource<Record> (&fields)[N], TQVDatabase& database,
                 const TQVEncrypt& decryptor, bool trim) {
  // The approved query of the first processor gives no row at all when nothing fits, and ends
  // here. A max(qvid) query over no rows still gives one row, holding NULL, so that case is caught
  // by the second Next below.
  if (!database.Next()) return false;
  // Copied out before the next Select, which runs on the same database object and replaces this
  // result.
  const std::string id = database.Column(1).AsString();
  Select(database, "select * from qvtransaction where qvid = ?", {id});
  if (!database.Next()) return false;
  FillFields(
      record, fields, [&](const char* column) { return database.FieldByName(column).AsString(); },
      [&](const std::string& value) { return decryptor.DecryptString(value); }, trim);
  return true;
}

// Fills the record from a row not stored yet, whose values are plain.
template <typename Record, size_t N>
void FillFromValues(Record& record, const TFieldSource<Record> (&fields)[N], const TQVTransactionValues& row,
                    bool trim) {
  const std::vector<TQVTransactionField> columns = TransactionFields();
  FillFields(
      record, fields,
      [&](const char* column) {
        // The view makes this a comparison of text; two plain char pointers would be compared by
        // address.
        for (const TQVTransactionField& c : columns) {
          if (std::string_view(c.Name) == column) return row.*c.Value;
        }
        // QVID is answered apart from the column list. Any other name the list lacks gives an
        // empty text and no error, so a misspelt column in a field table would go unnoticed here.
        return std::string(column) == "QVID" ? row.QVID : std::string();
      },
      [](const std::string& value) { return value; }, trim);
}

}  // namespace

TLastTranFileRecord::TLastTranFileRecord(bool approvedOnly) { Load(approvedOnly); }

TLastTranFileRecord::TLastTranFileRecord(const TQVTransactionValues& row) {
  FillFromValues(*this, kTwlFields, row, true);
}

void TLastTranFileRecord::Load(bool approvedOnly) {
  // Emptied before the queries, so a repeated Load that raises does not leave the earlier row's
  // values behind.
  SetAll(*this, kTwlFields, "");
  // Approved or not, only the first processor's rows: the gift-card and EFSNet
  // rows share the table and some of its result codes.
  if (approvedOnly) {
    Select(database_, std::string("select qvid from qvtransaction where qvprocessor = 1 and resultcode in ") +
                      kTwlApprovedCodes + " order by qvid desc limit 1");
  } else {
    Select(database_, "select max(qvid) from qvtransaction where qvprocessor = 1");
  }
  if (!FillFromRow(*this, kTwlFields, database_, decryptor_, true)) SetNotAvailable();
}

// Four fields end up empty instead of "n/a", so they must be cleared after SetAll. Code that tests
// for a missing row has to look at another field, such as QVID; EXPYYMM also keeps "n/a", unlike
// EXPMMYY.
void TLastTranFileRecord::SetNotAvailable() {
  SetAll(*this, kTwlFields, kNotAvailable);
  ACCOUNTENTRY.clear();
  ACCOUNT.clear();
  EXPMMYY.clear();
  RECEIPTNO.clear();
}

std::string TLastTranFileRecord::TranTypeName(const std::string& code) {
  for (const auto& entry : kTwlTypeNames) {
    if (code == entry.Code) return HistoryTypeNames[entry.HistoryName];
  }
  return "";
}

TLastGFTranFileRecord::TLastGFTranFileRecord(bool approvedOnly, bool useLocalModem) {
  SetAll(*this, kGiftFields, "");
  // Without a load the fields stay empty, not "n/a", which lets a caller tell "not looked up" from
  // "no row found".
  if (useLocalModem) Load(approvedOnly);
}

void TLastGFTranFileRecord::Load(bool approvedOnly) {
  SetAll(*this, kGiftFields, "");
  if (approvedOnly) {
    // Approval is decided by the one test of gift result codes: first the
    // stored codes it accepts, then the newest row with one of them.
    Select(database_, "select distinct resultcode from qvtransaction where qvprocessor = 3 and resultcode is not null");
    std::vector<std::string> approved;
    // The codes are all collected before the next Select, since that query reuses the database
    // object being read here.
    while (database_.Next()) {
      const std::string code = database_.Column(1).AsString();
      if (IsGiftApprovalCode(code)) approved.push_back(code);
    }
    // With no accepted code there is no row to look for, and the list for "in (...)" below would
    // have nothing in it.
    if (approved.empty()) {
      SetAll(*this, kGiftFields, kNotAvailable);
      return;
    }
    // The placeholders and the parameters both come from `approved`, so their counts agree: three
    // accepted codes give three of each. The codes are bound as values, not written into the SQL
    // text.
    Select(database_,
           "select max(qvid) from qvtransaction where qvprocessor = 3 and resultcode in (" + ParamList(approved.size()) +
               ")",
           TQVParams(approved.begin(), approved.end()));
  } else {
    Select(database_, "select max(qvid) from qvtransaction where qvprocessor = 3");
  }
  // Unlike the first processor's record, a missing row sets every listed field to "n/a", the
  // account included.
  if (!FillFromRow(*this, kGiftFields, database_, decryptor_, false)) SetAll(*this, kGiftFields, kNotAvailable);
}

// Values go in untrimmed, as in a load from the database, so a pending row and a stored one read
// alike.
TLastGFTranFileRecord::TLastGFTranFileRecord(const TQVTransactionValues& row) {
  FillFromValues(*this, kGiftFields, row, false);
}

std::string TLastGFTranFileRecord::TranTypeName(const std::string& code) {
  const std::string caption = GiftTypeCaption(code);
  return caption.empty() ? "?" : caption;
}

}  // namespace quorlen
