// The record builders: one line of an upgraded history file as the insert
// statement of its QVTRANSACTION row, and the duplicate test of that row.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/conversion/record_layouts.h"
#include "common/conversion/tran_file_convert.h"
#include "common/store/history_record_mapping.h"
#include "common/store/qv_database.h"
#include "common/store/report_utility.h"

namespace quorlen {

namespace {

// A column's value as the statement binds it: NULL, a number or a text.
struct TValue {
  // Null is the default, so an empty TValue{} binds NULL. Quoted stays a text even when it is
  // empty, which keeps a blank field apart from a column without a rule.
  enum class TKind { Null, Bare, Quoted };
  TKind Kind = TKind::Null;
  std::string Text;

  // A bare value is a number the builder made; it is stored as one.
  TQVParam Param() const {
    // Bare text must be a whole number from its first to its last character: "-5" is bound as -5,
    // while "12a", an empty text or a number too large for 64 bits raises and fails the record.
    switch (Kind) {
      case TKind::Null: return TQVParam::Null();
      case TKind::Bare: {
        int64_t number = 0;
        const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), number);
        if (Text.empty() || error != std::errc() || end != Text.data() + Text.size()) {
          throw EQuorlenError("'" + Text + "' is not a number");
        }
        return TQVParam(number);
      }
      case TKind::Quoted: return TQVParam(Text);
    }
    return TQVParam::Null();
  }
};

TValue Quoted(std::string text) { return {TValue::TKind::Quoted, std::move(text)}; }
TValue Bare(std::string text) { return {TValue::TKind::Bare, std::move(text)}; }

// The card number of a line, worked out once for the three columns that
// show it. The clear number is not kept.
struct TLineAccount {
  // The builders below leave CardCode empty for gift cards and take it from the card type for
  // EFSNet.
  std::string Encrypted;
  std::string Masked;
  std::string CardCode;
};

// What the columns of one line share while BuildRecord works on it. The first four members are
// references, so the objects behind them must outlive it. Account stays empty until a column first
// asks for it.
struct TLine {
  const std::vector<std::string>& Fields;
  const TTWLCnvrtToDBUtil& Util;
  const TQVEncryptValue& Encrypt;
  const TQVEncrypt& Cipher;
  TAccountReading Accounts;
  std::optional<TLineAccount> Account;

  // Positions beyond the end of the list are missing fields.
  std::string Field(int position) const {
    // Returning an empty text lets short lines and rules without a real position go through the
    // same path as the others.
    return position >= 0 && static_cast<std::size_t>(position) < Fields.size() ? Fields[position] : std::string();
  }

  // A value that must not be stored in clear: encrypted, or the line fails.
  std::string Encrypted(const std::string& plain, const char* what) const {
    // A blank value is stored as empty text and never reaches the encryption.
    if (Trim(plain).empty()) return "";
    std::string encrypted;
    // Both a refusal and an empty result raise, so the plain text cannot slip into the row in
    // place of the encrypted one.
    if (!Encrypt(plain, encrypted) || encrypted.empty()) throw EQuorlenError(std::string("Cannot encrypt ") + what);
    return encrypted;
  }
};

// An empty text also counts as digits only, so GiftAccount does not try to decrypt a blank field.
bool AllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// EFSNet: a lower-case "e" before the record scrambling of the number, or
// the plain number.
TLineAccount EfsNetAccount(const TLine& line, const std::string& field) {
  TLineAccount account;
  std::string plain;
  if (!field.empty() && field[0] == 'e') {
    // Skips the "e" and takes at most 100 characters after it.
    const std::string scrambled = field.substr(1, 100);
    account.Encrypted = line.Util.UnscrambleField(scrambled, line.Encrypt);
    // The clear number is needed here only for the mask and the card type; it goes away with this
    // local variable.
    plain = TQVEncrypt::UnscrambleRecordHex(scrambled);
  } else {
    plain = field;
    account.Encrypted = line.Encrypted(plain, "the card number");
  }
  account.Masked = MaskAccount(plain);
  account.CardCode = line.Util.AccountTypeCode(CardTypeName(plain));
  return account;
}

// Gift card: FennickCom's record file holds the number encrypted under the
// card-data key, the history files hold it plain. A number of digits only is
// never taken for an encrypted one.
TLineAccount GiftAccount(const TLine& line, const std::string& field) {
  std::string plain = field;
  std::string decrypted;
  // The digit test must stand before the decryption. When the decryption fails, the field is kept
  // as it came and treated as the plain number.
  if (!AllDigits(field) && line.Cipher.TryDecryptString(field, decrypted)) plain = std::move(decrypted);
  TLineAccount account;
  // The number is encrypted again even when it arrived encrypted, so both sources go through the
  // same encryption into the row.
  account.Encrypted = line.Encrypted(plain, "the card number");
  account.Masked = MaskAccount(plain);
  return account;
}

// Reads the number at the first request and returns the kept result afterwards, so one line is
// decrypted and encrypted once. Later positions are ignored: the rules of one layout that use it
// must all name the same field.
const TLineAccount& LineAccount(TLine& line, int position) {
  if (!line.Account) {
    const std::string field = line.Field(position);
    switch (line.Accounts) {
      case TAccountReading::EfsNet: line.Account = EfsNetAccount(line, field); break;
      case TAccountReading::Gift: line.Account = GiftAccount(line, field); break;
      // A layout that declares no account reading must not use the account forms; one that does
      // fails its records here.
      case TAccountReading::None: throw EQuorlenError("No card number in this kind of line");
    }
  }
  return *line.Account;
}

// The common rules are searched first, so a layout cannot override a column that they already
// name. A column without a rule gives null, which BuildRecord turns into NULL.
const TColumnRule* RuleFor(const TRecordLayout& layout, const char* column) {
  for (const std::span<const TColumnRule> rules : {kCommonRules, layout.Rules}) {
    for (const TColumnRule& rule : rules) {
      // The names are C strings, so == would compare addresses instead of text.
      if (std::strcmp(rule.Column, column) == 0) return &rule;
    }
  }
  return nullptr;
}

// Built once and then reused. It follows the order of kRecordColumns, the same order in which
// BuildRecord adds the placeholders and parameters.
const std::string& ColumnList() {
  static const std::string list = [] {
    std::string text;
    for (const char* column : kRecordColumns) text += (text.empty() ? "" : ",") + std::string(column);
    return text;
  }();
  return list;
}

std::size_t ColumnIndex(const char* column) {
  for (std::size_t i = 0; i < kRecordColumns.size(); ++i) {
    if (std::strcmp(kRecordColumns[i], column) == 0) return i;
  }
  // A misspelt name in the duplicate test raises here instead of comparing the wrong column.
  throw EQuorlenError(std::string("Unknown column - ") + column);
}

// The duplicate test's value of a column: the row's text, empty for NULL.
std::string AsStored(const std::array<TValue, kRecordColumnCount>& values, const char* column) {
  const TValue& value = values[ColumnIndex(column)];
  return value.Kind == TValue::TKind::Null ? std::string() : value.Text;
}

}  // namespace

void TTranFileConvert::RecordFields(const std::string& line, std::vector<std::string>& fields) {
  ParseText(line, fields);
  // Short lines are filled up with empty fields; longer ones keep their extra fields.
  if (fields.size() < RecordFieldCount) fields.resize(RecordFieldCount);
}

// The cipher is made at first use and then kept. The upgrade steps use the same one for their
// backups.
const TQVEncrypt& TTranFileConvert::CardCipher() {
  if (!cardCipher_) cardCipher_.emplace();
  return *cardCipher_;
}

// Walks the columns in table order and turns each one's rule into a value, a parameter and a
// placeholder, then asks IsDuplicate about the finished row. It runs no insert itself: statement
// and parameters go back to the caller.
std::string TTranFileConvert::BuildRecord(const TRecordLayout& layout, const std::vector<std::string>& fields,
                                          bool& alreadyStored, std::string& sql, TQVParams& params,
                                          TQVDatabase& database) {
  sql = "insert into QVTRANSACTION(" + ColumnList() + ") values(";
  params.clear();
  try {
    const TTWLCnvrtToDBUtil util;
    const TQVEncrypt& cipher = CardCipher();
    // An encryption set from outside takes precedence; otherwise the converter's own cipher is
    // used, and an empty result counts as failure.
    const TQVEncryptValue encrypt =
        EncryptCardData ? EncryptCardData : [&cipher](const std::string& plain, std::string& encrypted) {
          encrypted = cipher.EncryptString(plain);
          return !encrypted.empty();
        };
    TLine line{fields, util, encrypt, cipher, layout.Accounts, std::nullopt};

    const auto valueOf = [&](const TColumnRule* rule) -> TValue {
      if (rule == nullptr) return {};
      // Read for every form, also for constants and ids that do not use it; a position outside the
      // line just gives an empty text.
      const std::string first = line.Field(rule->First);
      switch (rule->Form) {
        case TValueForm::Text: return Quoted(first);
        case TValueForm::Cents: return Bare(util.AmountToPennies(first));
        case TValueForm::Count: {
          std::string count = util.IntegerOrNull(first);
          // IntegerOrNull reports a missing number as the word "NULL", which Param would reject as
          // a number, so it becomes a real NULL here.
          return count == "NULL" ? TValue{} : Bare(std::move(count));
        }
        case TValueForm::TypeCode: return Quoted(util.TranTypeCode(first));
        case TValueForm::DateTime: return Quoted(util.DateTimeToSQL(first, line.Field(rule->Second)));
        case TValueForm::LocalDateTime: {
          const std::string time = line.Field(rule->Second);
          // Both calls need the original Eastern pair, because the shift can cross midnight. With
          // an offset of -3 hours, 01:30 on the 5th becomes 22:30 on the 4th.
          const std::string localDate = GetLocalDate(first, time);
          return Quoted(util.DateTimeToSQL(localDate, GetLocalTime(first, time)));
        }
        case TValueForm::CardCode: return Quoted(util.AccountTypeCode(first));
        case TValueForm::EntryCode: return Quoted(util.AccountEntryCode(first));
        // A blank field holds no number (unscrambled, it would be a stray character).
        case TValueForm::Account: return Quoted(util.UnscrambleField(Trim(first), encrypt));
        // The column name is passed along so that a failed encryption names the column in the log.
        case TValueForm::EncryptedText: return Quoted(line.Encrypted(first, rule->Column));
        case TValueForm::TwoFields: return Quoted(first + line.Field(rule->Second));
        case TValueForm::LineAccount: return Quoted(LineAccount(line, rule->First).Encrypted);
        case TValueForm::LineAccountX: return Quoted(LineAccount(line, rule->First).Masked);
        case TValueForm::LineCardCode: return Quoted(LineAccount(line, rule->First).CardCode);
        case TValueForm::Quoted: return Quoted(rule->Constant);
        case TValueForm::Bare: return Bare(rule->Constant);
        // The number is taken while the row is built, before the duplicate test, so a row that
        // proves to be a duplicate has used one up too.
        case TValueForm::NextId: return Bare(std::to_string(NextTransactionId++));
      }
      return {};
    };

    // Kept next to the parameters because the duplicate test looks values up by column name.
    std::array<TValue, kRecordColumnCount> values;
    for (std::size_t i = 0; i < kRecordColumns.size(); ++i) {
      // Each rule is evaluated once per row; a second call would take another transaction id.
      values[i] = valueOf(RuleFor(layout, kRecordColumns[i]));
      params.push_back(values[i].Param());
      sql += "?";
      sql += i + 1 < kRecordColumns.size() ? "," : ")";
    }
    // The test reads the values the row carries, so the two cannot differ.
    alreadyStored = IsDuplicate(database, AsStored(values, "TRANTYPE"), AsStored(values, "ACCOUNTX"),
                                AsStored(values, "AMT"), AsStored(values, "DATE_TIME_LOCAL"),
                                AsStored(values, "HOSTTRANSID"), AsStored(values, "APPROVALCODE"));
  } catch (const std::exception& e) {
    // Logged under the builder's name from the layout, which tells the kinds of line apart in the
    // log.
    LogError(layout.Builder, e.what());
  }
  return sql;
}

// The five builders differ only in their layout table. Fields may be shorter than the layout
// expects, since missing positions read as empty.
std::string TTranFileConvert::GetTWLTranTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                                  std::string& sql, TQVParams& params, TQVDatabase& database) {
  return BuildRecord(kCreditLayout, fields, alreadyStored, sql, params, database);
}

std::string TTranFileConvert::GetTWLDebitTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                                   std::string& sql, TQVParams& params, TQVDatabase& database) {
  return BuildRecord(kDebitLayout, fields, alreadyStored, sql, params, database);
}

std::string TTranFileConvert::GetTWLAdminTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                                   std::string& sql, TQVParams& params, TQVDatabase& database) {
  return BuildRecord(kAdministrativeLayout, fields, alreadyStored, sql, params, database);
}

std::string TTranFileConvert::GetConcordTranTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                                      std::string& sql, TQVParams& params, TQVDatabase& database) {
  return BuildRecord(kEfsNetLayout, fields, alreadyStored, sql, params, database);
}

// Another kind of line needs a layout table and a wrapper like this one; BuildRecord changes only
// for a new value form or account reading.
std::string TTranFileConvert::GetFennickGiftTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                                      std::string& sql, TQVParams& params, TQVDatabase& database) {
  return BuildRecord(kGiftCardLayout, fields, alreadyStored, sql, params, database);
}

}  // namespace quorlen
