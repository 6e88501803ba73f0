// Records of EFSNet calls stored as rows of processor 2.
#include "common/store/concord_local_transactions.h"

#include <gtest/gtest.h>

#include <string>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

class ConcordLocalTransactionsTest : public testing::SettingsTest {
 protected:
  // The tables must exist before a record is saved, and the directory before the database is
  // opened in it.
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    // This is the source of DATE_TIME_LOCAL; DATE_TIME comes from the record, whose date is set
    // differently so that a mix-up of the two would show.
    testing::FixClock(2026, 5, 4, 13, 14, 15);
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    WriteInstalled("QorlnSrv.ini", "[LOGGING]\r\nDETAILLEVEL=1\r\n");
  }
  // A complete record that tests alter field by field. Amounts are decimal text, the date is year,
  // month, day in two digits each, and the expiration month and year are separate.
  static TConcordCallRecord Record() {
    TConcordCallRecord r;
    r.MethodName = "GiftCardCharge";
    r.AccountNumber = "6035710000001234";
    r.TransactionAmount = "12.50";
    r.SalesTaxAmount = "0.00";
    r.ExpirationMonth = "12";
    r.ExpirationYear = "09";
    r.ReferenceNumber = "234567";
    r.ResultCode = "00";
    r.TransactionDate = "270102";
    r.TransactionTime = "030405";
    r.BalanceAmount = "20.05";
    r.CCEntry = "Keyed";
    r.StoreID = "STORE-1";
    return r;
  }
  // Reads the first column, counted from 1, of the first row over a connection of its own. The
  // "<no row>" text keeps a missing row apart from an empty value.
  std::string Text(const std::string& sql) {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.Exec(sql);
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

  const testing::NewInstallationKeyService keyService_;
  testing::TraceCapture trace_;
};

TEST_F(ConcordLocalTransactionsTest, StoresTheColumnsOfOneCall) {
  std::string id;
  EXPECT_TRUE(TConcordLocalTransactions().SaveTransaction(Record(), &id));
  // Row ids start at 0 in a new database, so "0" is a real id here and not a sign of failure.
  EXPECT_EQ(id, "0");
  // Amounts are stored in cents, 12.50 as 1250 and 20.05 as 2005, and the expiration is turned
  // round to year then month, 0912.
  EXPECT_EQ(Text("select QVPROCESSOR || '/' || TRANTYPE || '/' || AMT || '/' || EXPYYMM || '/' || GIFT_BALANCEAMT"
                 " from QVTRANSACTION"),
            "2/402/1250/0912/2005");
  EXPECT_EQ(Text("select DATE_TIME || '/' || DATE_TIME_LOCAL from QVTRANSACTION"),
            "2027-01-02 03:04:05/2026-05-04 13:14:15");
  EXPECT_EQ(Text("select ACCOUNTX || '/' || SALESTAXAMT || '/' || MERCHANTID from QVTRANSACTION"),
            "XXXXXXXXXXXX1234/0/STORE-1");  // stored as given, in a numeric column
  // Fields the record leaves unset are stored as NULL, not as empty text or zero; typeof makes
  // that visible.
  EXPECT_EQ(Text("select typeof(CASHBACKAMT) || typeof(TERMINALID) from QVTRANSACTION"), "nullnull");
}

TEST_F(ConcordLocalTransactionsTest, EntryTextsMethodNamesAndBalancesAsTables) {
  struct Case {
    const char* method;
    const char* entry;
    const char* balance;
    const char* stored;  // TRANTYPE/ACCOUNTENTRY/GIFT_BALANCEAMT
  };
  // The entry is matched as a word or a single letter, and "KEYED" shows that case does not
  // matter. Unknown names do not stop the save: a method falls back to 999 and an entry to 9.
  const Case cases[] = {
      {"CreditCardCharge", "Keyed", "", "1/K/"},
      {"CreditCardCharge", "KEYED", "", "1/K/"},
      {"CreditCardCharge", "M", "", "1/K/"},
      {"CreditCardAuthorize", "Swiped", "", "7/S/"},
      {"CreditCardAuthorize", "S", "", "7/S/"},
      {"TimeOutReversal", "", "", "303/9/"},
      {"NoSuchMethod", "x", "", "999/9/"},
      {"GiftCardCharge", "S", "not money", "402/S/"},
  };
  for (const Case& c : cases) {
    TConcordCallRecord record = Record();
    record.MethodName = c.method;
    record.CCEntry = c.entry;
    record.BalanceAmount = c.balance;
    std::string id;
    ASSERT_TRUE(TConcordLocalTransactions().SaveTransaction(record, &id)) << c.method;
    // In SQLite, joining text with NULL gives NULL, so ifnull keeps an absent balance from
    // blanking the whole result. The id is needed because rows of earlier cases stay in the table.
    EXPECT_EQ(Text("select TRANTYPE || '/' || ACCOUNTENTRY || '/' || ifnull(GIFT_BALANCEAMT, '') from QVTRANSACTION"
                   " where QVID = " + id),
              c.stored)
        << c.method << " " << c.entry;
  }
  // The unreadable balance does not fail the save, but its text must appear in the trace.
  EXPECT_TRUE(trace_.Contains("not money"));
}

TEST_F(ConcordLocalTransactionsTest, WithTheLocalFileOffNothingIsStored) {
  WriteInstalled("Concord.ini", "[SETUP]\r\nLOCALTRANSACTIONFILE=0\r\n");
  std::string id = "left over";
  // Storage turned off counts as success, and the id is cleared so that the caller cannot take an
  // old value for a stored row.
  EXPECT_TRUE(TConcordLocalTransactions().SaveTransaction(Record(), &id));
  EXPECT_EQ(id, "");
  EXPECT_EQ(Text("select count(*) from QVTRANSACTION"), "0");
}

}  // namespace
}  // namespace quorlen
