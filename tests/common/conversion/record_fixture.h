#pragma once
// A conversion run over a database of the current schema, with the real key
// service holding the card-data key, for the tests of the record builders.
// Rows are read back as SQL literals (quote()), so NULL, '' and ' ' differ.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion/record_layouts.h"
#include "common/conversion/tran_file_convert.h"
#include "common/crypto/encryption_key.h"
#include "common/store/qv_database.h"
#include "tests/common/conversion/converter_fixture.h"
#include "tests/common/conversion/history_fixture.h"
#include "tests/support/running_key_service.h"

namespace quorlen::testing {

inline constexpr const char* kGiftNumber = "7777000011112222";

using TBuilder = std::string (TTranFileConvert::*)(const std::vector<std::string>&, bool&, std::string&,
                                                   TQVParams&, TQVDatabase&);

// A builder's statement and the values it binds.
struct TBuilt {
  std::string Sql;
  TQVParams Params;
};
// Column -> quote() of its value; "enc:" + a text for a value stored
// encrypted under the service's key.
using TRow = std::map<std::string, std::string>;

// A line of `count` placeholder fields "p<n>" with the given ones set.
inline std::string RecordLine(int count, std::initializer_list<std::pair<int, std::string>> named) {
  return Line(Fields(count, named));
}

class RecordTest : public ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    keyService_ = std::make_unique<RunningKeyService>();
    RearmKeyFetch();
    db_ = std::make_unique<TQVDatabase>(root_.File("tran.qdb"));
    db_->VerifyAndUpgrade();
    convert_ = std::make_unique<TTranFileConvert>();
  }

  void TearDown() override {
    // Card numbers reach statements and the error list only encrypted or masked.
    for (const std::string& text : texts_) {
      for (const char* number : {kVisa, kGiftNumber}) {
        EXPECT_EQ(text.find(number), std::string::npos) << text;
      }
    }
    for (const std::string& text : convert_->Errors) {
      for (const char* number : {kVisa, kGiftNumber}) {
        EXPECT_EQ(text.find(number), std::string::npos) << text;
      }
    }
    convert_.reset();
    db_.reset();
    keyService_.reset();
    RearmKeyFetch();
    ConverterTest::TearDown();
  }

  // One builder call on the line's field list; the statement is also checked
  // against the builder's result. The statement and its values are kept for
  // the check that no card number reaches them in clear.
  TBuilt Build(TBuilder builder, const std::string& line, bool& stored) {
    std::vector<std::string> fields;
    convert_->RecordFields(line, fields);
    TBuilt built;
    const std::string returned = ((*convert_).*builder)(fields, stored, built.Sql, built.Params, *db_);
    EXPECT_EQ(returned, built.Sql);
    Keep(built);
    return built;
  }
  std::string Call(TBuilder builder, const std::string& line, bool& stored) {
    return Build(builder, line, stored).Sql;
  }
  void Keep(const TBuilt& built) {
    texts_.push_back(built.Sql);
    for (const TQVParam& param : built.Params) texts_.push_back(param.Text());
  }

  // The row of `id` as SQL literals.
  TRow ReadRow(int id) {
    std::string select;
    for (const char* column : kRecordColumns) {
      select += (select.empty() ? "" : ", ") + std::string("quote(") + column + ") as " + column;
    }
    db_->Exec("select " + select + " from QVTRANSACTION where QVID = " + std::to_string(id));
    TRow row;
    if (!db_->Next()) return row;
    for (const char* column : kRecordColumns) row[column] = db_->FieldByName(column).AsString();
    return row;
  }

  // The line's row, stored inside a transaction that is rolled back again.
  TRow Row(TBuilder builder, const std::string& line) {
    db_->Exec("begin");
    const int id = convert_->NextTransactionId;
    bool stored = false;
    const TBuilt built = Build(builder, line, stored);
    EXPECT_FALSE(stored) << line;
    TRow row;
    try {
      db_->Exec(built.Sql, built.Params);
      row = ReadRow(id);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << built.Sql;
    }
    db_->Rollback();
    return row;
  }

  // Plain text of a quoted encrypted value ("" when it does not decrypt).
  static std::string Decrypted(const std::string& quoted) {
    if (quoted.size() < 2) return "";
    std::string plain;
    if (!TQVEncrypt(kServiceKey).TryDecryptString(quoted.substr(1, quoted.size() - 2), plain)) return "";
    return plain;
  }

  // The columns `expected` names hold those values.
  static void ExpectColumns(const TRow& row, const TRow& expected, const std::string& what) {
    ASSERT_FALSE(row.empty()) << what;
    for (const auto& [column, value] : expected) {
      const std::string actual = row.at(column);
      if (value.rfind("enc:", 0) == 0) {
        EXPECT_EQ(Decrypted(actual), value.substr(4)) << what << " " << column << " " << actual;
        EXPECT_NE(actual, "'" + value.substr(4) + "'") << what << " " << column;
      } else {
        EXPECT_EQ(actual, value) << what << " " << column;
      }
    }
  }

  // The columns `expected` names hold those values, every other one is NULL.
  static void ExpectWholeRow(const TRow& row, const TRow& expected, const std::string& what) {
    ExpectColumns(row, expected, what);
    for (const auto& [column, value] : row) {
      if (expected.count(column) == 0) {
        EXPECT_EQ(value, "NULL") << what << " " << column;
      }
    }
  }

  struct TKindCase {
    const char* Kind;
    TBuilder Builder;
    std::string Line;
    TRow Expected;
  };
  // Each line's whole row: the case's values, the common ones and its id.
  void ExpectKindRows(const TRow& common, std::initializer_list<TKindCase> cases) {
    for (const TKindCase& c : cases) {
      TRow expected = c.Expected;
      expected.insert(common.begin(), common.end());
      expected["QVID"] = std::to_string(convert_->NextTransactionId);
      ExpectWholeRow(Row(c.Builder, c.Line), expected, c.Kind);
    }
  }

  struct TLineCase {
    const char* Name;
    std::string Line;
    TRow Expected;
  };
  // The columns each case names, in the row of its line.
  void ExpectLineColumns(TBuilder builder, std::initializer_list<TLineCase> cases) {
    for (const TLineCase& c : cases) ExpectColumns(Row(builder, c.Line), c.Expected, c.Name);
  }

  std::unique_ptr<RunningKeyService> keyService_;
  std::unique_ptr<TQVDatabase> db_;
  std::unique_ptr<TTranFileConvert> convert_;
  std::vector<std::string> texts_;
};

}  // namespace quorlen::testing
