/*
 * Checks how a transaction database is created and brought up to version 4, and what its unique
 * key and views then let through. A test either upgrades an empty file in one go or builds an
 * older version step by step, stores a row and upgrades from there. The version lives in the
 * database itself, in QVSETUP, and decides which steps run. Column and row counts are written out
 * as numbers, so a change to the schema has to be made here too.
 */
#include "common/store/qv_schema.h"

#include <gtest/gtest.h>

#include "common/store/qv_database.h"
#include "common/base/qv_exception.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// SetUp opens the file but creates no tables, so a test chooses the version it starts from.
class SchemaTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("History")));
    db_ = std::make_unique<TQVDatabase>(root_.File("History/tran.qdb"));
  }

  // Replaces the connection's current result. The -1 marks a missing row, which a plain 0 could
  // not, since NULL and non-numeric texts read as 0.
  int64_t Integer(const std::string& sql) {
    db_->Exec(sql);
    if (!db_->Next()) return -1;
    return db_->Column(1).AsInteger();
  }
  std::string Text(const std::string& sql) {
    db_->Exec(sql);
    if (!db_->Next()) return "<no row>";
    return db_->Column(1).AsString();
  }
  int64_t Version() { return Integer("select DBVERSION from QVSETUP"); }
  int64_t TransactionColumns() { return Integer("select count(*) from pragma_table_info('QVTRANSACTION')"); }

  // A row as an older program stored it, before version 4 added its columns.
  void InsertOldRow(int id, const std::string& trantype, const std::string& accounttype) {
    // The type arguments go into the SQL as they stand, so callers pass literals with their own
    // quotes, such as 1, 'VIS' or NULL. The other values are fixed apart from the id, so two calls
    // with the same types break the unique key.
    db_->Exec("insert into QVTRANSACTION (QVID, QVPROCESSOR, QVRECORDVERSION, TRANTYPE, ACCOUNTX, ACCOUNTTYPE, "
              "ACCOUNTENTRY, AMT, DATE_TIME_LOCAL, HOSTTRANSID, APPROVALCODE) values (" +
              std::to_string(id) + ", 1, '1', " + trantype + ", 'XXXX1111', " + accounttype +
              ", 'K', 1250, '2026-03-01 10:00:00', 'H1', 'A1')");
  }

  std::unique_ptr<TQVDatabase> db_;
};

TEST_F(SchemaTest, NewFileReachesVersionFourWithItsFixedRows) {
  EXPECT_FALSE(db_->CheckFormat());
  EXPECT_TRUE(db_->VerifyAndUpgrade());
  EXPECT_TRUE(db_->CheckFormat());
  EXPECT_EQ(Version(), 4);
  EXPECT_EQ(Integer("select count(*) from QVSETUP"), 1);
  EXPECT_EQ(Integer("select NEXTQVID from QVTRANID"), 0);
  EXPECT_EQ(Integer("select count(*) from QVTRANID"), 1);
  EXPECT_EQ(Integer("select count(*) from QVTRANTYPE"), 55);
  EXPECT_EQ(TransactionColumns(), 76);
  EXPECT_EQ(Integer("select count(*) from QVPROCESSOR"), 4);
  EXPECT_EQ(Text("select NAME from QVPROCESSOR where QVPROCESSOR = 1"), "Tarnwell, Inc.");
  EXPECT_EQ(Text("select SHORTNAME from QVPROCESSOR where QVPROCESSOR = 999"), "N/A");
  EXPECT_EQ(Integer("select count(*) from QVACCOUNTTYPE"), 10);
  EXPECT_EQ(Text("select NAME from QVACCOUNTTYPE where ACCOUNTTYPE = 'AMX'"), "American Express");
  EXPECT_EQ(Integer("select count(*) from QVACCOUNTENTRY"), 3);
  EXPECT_EQ(Text("select SHORTNAME from QVTRANTYPE where TRANTYPE = 13"), "PrAuCmpOvr");
  EXPECT_EQ(Text("select NAME from QVTRANTYPE where TRANTYPE = 206"), "eCheck Void");
  // The pattern wants a name that begins with the table's name, so indexes that SQLite creates and
  // names itself are not counted.
  EXPECT_EQ(Integer("select count(*) from sqlite_master where type = 'index' and name like 'QVTRANSACTION_%'"), 3);
  EXPECT_EQ(Integer("select count(*) from sqlite_master where type = 'view'"), 3);
  // The columns appear in the order of the layout table.
  db_->Exec("select name from pragma_table_info('QVTRANSACTION') order by cid");
  for (const auto& column : QVTransactionColumns()) {
    ASSERT_TRUE(db_->Next());
    EXPECT_EQ(db_->Column(1).AsString(), column.Name);
  }

  // A database of version 4 is left as it is.
  db_->Exec("insert into QVTRANSACTION (QVID, QVRECORDVERSION) values (1, '7')");
  // Upgrading old rows sets their record version to 2, so the 7 still found below shows that no
  // step ran again.
  EXPECT_TRUE(db_->VerifyAndUpgrade());
  EXPECT_EQ(Text("select QVRECORDVERSION from QVTRANSACTION"), "7");
  EXPECT_EQ(Integer("select count(*) from QVTRANTYPE"), 55);
}

// The parameter is the version at which the database stands before the upgrade.
class OldVersionTest : public SchemaTest, public ::testing::WithParamInterface<int> {};

TEST_P(OldVersionTest, UpgradesToVersionFourKeepingRows) {
  const int version = GetParam();
  // CreateSchema alone gives version 1. The steps must follow in order, because each acts only on
  // the version just before its own.
  db_->CreateSchema();
  if (version >= 2) db_->UpgradeToVersion2();
  if (version >= 3) db_->UpgradeToVersion3();
  ASSERT_EQ(Version(), version);
  // Version 2 adds no columns; version 3 adds four (69 to 73) and version 4 three more (73 to 76).
  EXPECT_EQ(TransactionColumns(), version >= 3 ? 73 : 69);
  // Version 2 adds two types to the first 50, and version 3 another three, which makes the final
  // 55.
  EXPECT_EQ(Integer("select count(*) from QVTRANTYPE"), version == 1 ? 50 : version == 2 ? 52 : 55);
  InsertOldRow(7, "1", "'VIS'");
  EXPECT_FALSE(db_->CheckFormat());

  EXPECT_TRUE(db_->VerifyAndUpgrade());
  EXPECT_TRUE(db_->CheckFormat());
  EXPECT_EQ(Version(), 4);
  EXPECT_EQ(TransactionColumns(), 76);
  EXPECT_EQ(Integer("select count(*) from QVTRANTYPE"), 55);
  EXPECT_EQ(Text("select NAME from QVTRANTYPE where TRANTYPE = 12"), "CC Pre-Auth Completion");
  EXPECT_EQ(Text("select NAME from QVTRANTYPE where TRANTYPE = 204"), "eCheck Verify");
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 1);
  // The row went in with record version 1, and the upgrade rewrote it.
  EXPECT_EQ(Text("select QVRECORDVERSION from QVTRANSACTION where QVID = 7"), "2");
  // The old row has no value here, which reads as empty; a lost row would give the helper's text
  // for no row instead.
  EXPECT_EQ(Text("select CONTACTLESS from QVTRANSACTION where QVID = 7"), "");
  EXPECT_EQ(Integer("select AMT from QVTRANSACTION where QVID = 7"), 1250);
}

INSTANTIATE_TEST_SUITE_P(Versions, OldVersionTest, ::testing::Values(1, 2, 3));

TEST_F(SchemaTest, StepsRunOnlyFromTheirOwnVersion) {
  db_->VerifyAndUpgrade();
  InsertOldRow(7, "1", "'VIS'");
  // A step of an earlier version never moves the version back.
  db_->UpgradeToVersion2();
  db_->UpgradeToVersion3();
  db_->UpgradeToVersion4();
  EXPECT_EQ(Version(), 4);
  // The row was added after the upgrade with record version 1. Had step 4 run again, it would now
  // be 2.
  EXPECT_EQ(Text("select QVRECORDVERSION from QVTRANSACTION where QVID = 7"), "1");
}

TEST_F(SchemaTest, CreatingOverAnExistingSchemaAddsNothing) {
  db_->VerifyAndUpgrade();
  // Running the creation again must neither set the version back nor add second rows to QVSETUP
  // and QVTRANID, which hold one row each.
  db_->CreateSchema();
  EXPECT_EQ(Version(), 4);
  EXPECT_EQ(Integer("select count(*) from QVSETUP"), 1);
  EXPECT_EQ(Integer("select count(*) from QVTRANID"), 1);
  EXPECT_EQ(Integer("select count(*) from QVTRANTYPE"), 55);
  EXPECT_EQ(TransactionColumns(), 76);
}

TEST_F(SchemaTest, SetupTableWithoutRowPassesTheVersionTestAndIsNotUpgraded) {
  db_->CreateSchema();
  db_->Exec("delete from QVSETUP");
  // Without a row there is no version to compare, so the check passes and no upgrade step finds
  // its starting version: the table keeps the 69 columns of version 1.
  EXPECT_TRUE(db_->CheckFormat());
  db_->Upgrade();
  EXPECT_EQ(TransactionColumns(), 69);
  EXPECT_EQ(Integer("select count(*) from QVSETUP"), 0);
}

TEST_F(SchemaTest, MissingTableFailsTheCheck) {
  db_->VerifyAndUpgrade();
  db_->Exec("drop view TWLTRANSACTIONS; drop view FZTRANSACTIONS; drop view EFSNETTRANSACTIONS");
  db_->Exec("drop table QVACCOUNTENTRY");
  EXPECT_FALSE(db_->CheckFormat());
}

TEST_F(SchemaTest, UniqueKeyRefusesTheSameRowUnlessAKeyColumnIsNull) {
  db_->VerifyAndUpgrade();
  InsertOldRow(1, "1", "'VIS'");
  // The ids differ, so the clash comes from the remaining columns and not from QVID.
  EXPECT_THROW(InsertOldRow(2, "1", "'VIS'"), EQuorlenError);
  // SQLite takes NULLs in a unique key as different from one another. With HOSTTRANSID NULL in
  // both rows, the otherwise equal key no longer clashes.
  db_->Exec("update QVTRANSACTION set HOSTTRANSID = NULL");
  db_->Exec(
      "insert into QVTRANSACTION (QVID, TRANTYPE, ACCOUNTX, AMT, DATE_TIME_LOCAL, APPROVALCODE) "
      "values (2, 1, 'XXXX1111', 1250, '2026-03-01 10:00:00', 'A1')");
  EXPECT_EQ(Integer("select count(*) from QVTRANSACTION"), 2);
  // An explicit NULL in TRANTYPE or DATE_TIME_LOCAL is refused.
  EXPECT_THROW(db_->Exec("insert into QVTRANSACTION (QVID, TRANTYPE) values (3, NULL)"), EQuorlenError);
  EXPECT_THROW(db_->Exec("insert into QVTRANSACTION (QVID, DATE_TIME_LOCAL) values (3, NULL)"), EQuorlenError);
}

TEST_F(SchemaTest, ViewsShowOnlyRowsWithKnownCodes) {
  db_->VerifyAndUpgrade();
  // A missing account type does not hide the row: the view reads it as 999, whose name is N/A.
  InsertOldRow(1, "1", "NULL");
  // No type 777 exists, so the join drops this row, and FZTRANSACTIONS shows one of the two rows
  // given to processor 3.
  InsertOldRow(2, "777", "'VIS'");
  db_->Exec("update QVTRANSACTION set QVPROCESSOR = 3, HOSTTRANSID = 'H3' where QVID = 2");
  InsertOldRow(3, "400", "'GFT'");
  db_->Exec("update QVTRANSACTION set QVPROCESSOR = 3 where QVID = 3");
  EXPECT_EQ(Integer("select count(*) from TWLTRANSACTIONS"), 1);
  EXPECT_EQ(Text("select ACCOUNTTYPE from TWLTRANSACTIONS"), "N/A");
  EXPECT_EQ(Text("select TRANTYPE from TWLTRANSACTIONS"), "CC Purchase");
  EXPECT_EQ(Text("select ACCOUNTENTRY from TWLTRANSACTIONS"), "Keyed");
  EXPECT_EQ(Integer("select count(*) from FZTRANSACTIONS"), 1);
  EXPECT_EQ(Text("select TRANTYPE from FZTRANSACTIONS"), "Gift Issue");
  EXPECT_EQ(Integer("select count(*) from EFSNETTRANSACTIONS"), 0);
  // Outside readers see the joins in the system's own words.
  for (const char* view : {"TWLTRANSACTIONS", "FZTRANSACTIONS", "EFSNETTRANSACTIONS"}) {
    // SQLite keeps the text of a view as it was written, so the search below depends on its exact
    // case and spacing.
    const std::string sql = Text(std::string("select sql from sqlite_master where name = '") + view + "'");
    for (const char* join : {"ifnull(a.trantype, 999)", "ifnull(a.accountentry, '9')", "ifnull(a.accounttype, '999')"}) {
      EXPECT_NE(sql.find(join), std::string::npos) << view << ": " << join;
    }
  }
}

}  // namespace
}  // namespace quorlen
