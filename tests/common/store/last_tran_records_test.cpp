/*
 * Checks the records that show the last stored transaction, one for the first processor and one
 * for gift rows. Each test stores rows in a fresh database through the fixture, then constructs a
 * record, which reads the newest row that fits. The first constructor flag limits the choice to
 * approved rows; the gift record's second flag says whether the local database is used. Since
 * newest wins, the order of the Store calls decides what each test expects.
 */
#include "common/store/last_tran_records.h"

#include <gtest/gtest.h>

#include "common/store/qv_database.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Gives each test its own database under a temporary root, together with the key service that card
// fields need.
class LastTranTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    // Checked before the database is opened, so a wrong path stops the test before it can write
    // outside the temporary root.
    ASSERT_EQ(TQVDatabase::GetDatabasePath(), root_.File("Quorlen/History/tran.qdb"));
    db_ = std::make_unique<TQVDatabase>();
    db_->VerifyAndUpgrade();
  }

  // Stores a row; every row differs in its local time, so none collides.
  void Store(const std::string& processor, const std::string& trantype, const std::string& resultcode,
             TQVTransactionValues v = {}) {
    // The arguments overwrite these fields in a copy, so a caller can reuse its values for several
    // rows.
    v.QVPROCESSOR = processor;
    v.TRANTYPE = trantype;
    v.RESULTCODE = resultcode;
    // Counting from 10 keeps the seconds at two digits: the first row gets 10:00:10, the second
    // 10:00:11. They stay valid seconds for the first fifty rows of a test.
    v.DATE_TIME_LOCAL = "2026-03-01 10:00:" + std::to_string(10 + stored_++);
    ASSERT_TRUE(db_->InsertTransaction(v));
  }

  // Declared before the database, so it is constructed earlier and destroyed later.
  const testing::NewInstallationKeyService keyService_;
  std::unique_ptr<TQVDatabase> db_;
  int stored_ = 0;
};

TEST_F(LastTranTest, NoFirstProcessorRowGivesNotAvailable) {
  // The database is not empty here: a row of processor 3 must not count for this record. Most
  // fields checked then read "n/a", while the card and receipt fields stay empty.
  Store("3", "402", "0045");
  const TLastTranFileRecord record(false);
  EXPECT_EQ(record.RESULTCODE, "n/a");
  EXPECT_EQ(record.QVID, "n/a");
  EXPECT_EQ(record.SETTLE_DBRETURNAMT, "n/a");
  EXPECT_EQ(record.TRANTYPENAME, "n/a");
  EXPECT_EQ(record.ACCOUNTENTRY, "");
  EXPECT_EQ(record.ACCOUNT, "");
  EXPECT_EQ(record.EXPMMYY, "");
  EXPECT_EQ(record.RECEIPTNO, "");
}

TEST_F(LastTranTest, NewestFirstProcessorRowIsReadTrimmedAndDecrypted) {
  Store("1", "1", "000");
  TQVTransactionValues v;
  v.ACCOUNT = "4111111111111111";
  v.ACCOUNTX = "XXXXXXXXXXXX1111";
  // Three digits are padded to "0912" and the halves swapped, which gives "1209".
  v.EXPYYMM = "912";
  v.MERCHANTID = "M100   ";
  v.CHECK_STATECODE = "MN";
  v.DATE_TIME = "2026-02-28 23:59:58";
  v.SETTLE_CCRETURNAMT = "-1500";
  v.AMT = "1250";
  Store("1", "11", "005", v);
  Store("3", "402", "0045");  // newer, of another processor

  const TLastTranFileRecord record(false);
  // QVID counts from 0, so the second row stored is 1. The newer row of processor 3 would be 2.
  EXPECT_EQ(record.QVID, "1");
  EXPECT_EQ(record.RESULTCODE, "005");
  EXPECT_EQ(record.TRANTYPENAME, "");  // 11 has no name of its own
  EXPECT_EQ(record.ACCOUNT, "4111111111111111");
  EXPECT_EQ(record.ACCOUNTX, "XXXXXXXXXXXX1111");
  EXPECT_EQ(record.EXPMMYY, "1209");
  EXPECT_EQ(record.MERCHANTID, "M100");
  EXPECT_EQ(record.CHECK_STATECODE, "MN");
  EXPECT_EQ(record.CHECK_CUSTOMERID, "");
  // The transaction date and time come from DATE_TIME and the local ones from DATE_TIME_LOCAL; the
  // two differ here so that a mix-up would show.
  EXPECT_EQ(record.TRANDATE, "20260228");
  EXPECT_EQ(record.TRANTIME, "235958");
  EXPECT_EQ(record.LOCALDATE, "20260301");
  EXPECT_EQ(record.LOCALTIME, "100011");
  EXPECT_EQ(record.SETTLE_CCRETURNAMT, "-1500");
  EXPECT_EQ(record.AMT, "1250");
  EXPECT_EQ(record.QVRECORDVERSION, "2");
}

TEST_F(LastTranTest, ApprovedOnlyTakesTheFirstProcessorsNewestApprovedRow) {
  Store("1", "300", "0P1");
  Store("1", "1", "005");    // declined
  Store("2", "1", "000");    // an EFSNet row with an approving code of the first processor
  const TLastTranFileRecord record(true);
  // Row 0 wins although two rows are newer: row 1 is declined and row 2 belongs to another
  // processor. Without the approval limit row 1 is taken.
  EXPECT_EQ(record.QVID, "0");
  EXPECT_EQ(record.TRANTYPENAME, "Totals Review");
  const TLastTranFileRecord any(false);
  EXPECT_EQ(any.QVID, "1");
}

TEST_F(LastTranTest, ExpiryIsPaddedAndSwapped) {
  // An empty expiry is padded to "0000", while one longer than four digits gives an empty text.
  const std::pair<const char*, const char*> cases[] = {{"", "0000"}, {"0912", "1209"}, {"12345", ""}};
  for (const auto& [stored, shown] : cases) {
    TQVTransactionValues v;
    v.EXPYYMM = stored;
    // Each pass adds a newer row, so the record built next reads this case and not an earlier one.
    Store("1", "1", "000", v);
    EXPECT_EQ(TLastTranFileRecord(false).EXPMMYY, shown) << stored;
  }
}

TEST(LastTranNames, TypeCodesToNames) {
  EXPECT_EQ(TLastTranFileRecord::TranTypeName("1"), "CC Purchase");
  EXPECT_EQ(TLastTranFileRecord::TranTypeName("7"), "CC Pre-Auth");
  EXPECT_EQ(TLastTranFileRecord::TranTypeName("200"), "CH Verification");
  EXPECT_EQ(TLastTranFileRecord::TranTypeName("302"), "Balance Tran");
  // An unknown code gives an empty name here but "?" in the gift record.
  EXPECT_EQ(TLastTranFileRecord::TranTypeName("13"), "");
  EXPECT_EQ(TLastGFTranFileRecord::TranTypeName("400"), "SV ISSUANCE");
  EXPECT_EQ(TLastGFTranFileRecord::TranTypeName("414"), "SV REACTIVATE");
  EXPECT_EQ(TLastGFTranFileRecord::TranTypeName("415"), "Deactivate");
  EXPECT_EQ(TLastGFTranFileRecord::TranTypeName("416"), "Balance Increase");
  EXPECT_EQ(TLastGFTranFileRecord::TranTypeName("499"), "?");
}

TEST_F(LastTranTest, GiftRecordLoadsOnlyWithTheLocalDatabase) {
  Store("3", "402", "0045");
  const TLastGFTranFileRecord remote(false, false);
  // With the second flag false nothing is loaded, so the field is empty and not "n/a", even though
  // a fitting row exists.
  EXPECT_EQ(remote.RESULTCODE, "");
  const TLastGFTranFileRecord local(false, true);
  EXPECT_EQ(local.RESULTCODE, "0045");
}

TEST_F(LastTranTest, GiftRecordApprovedOnlyFollowsTheGiftApprovalTest) {
  TQVTransactionValues v;
  v.ACCOUNT = "6035710000001234";
  v.BATCHNO = "12";
  v.CLERK = " Ann ";
  v.AMT = "2500";
  v.HOSTTRANSID = "H1";
  Store("3", "402", "45", v);
  // Only the batch number changes; the account, clerk and amount carry over to the second row,
  // where they are checked.
  v.BATCHNO = "13";
  Store("3", "499", "47", v);   // approved too, by the one gift approval test
  Store("3", "402", "0005");    // declined, newest
  Store("1", "1", "0000");      // not a gift row

  const TLastGFTranFileRecord approved(true, true);
  // The approved row with 47 is the newest that fits, as the two stored after it are a declined
  // gift row and a row of another processor.
  EXPECT_EQ(approved.RESULTCODE, "47");
  EXPECT_EQ(approved.BATCHNO, "13");
  EXPECT_EQ(approved.TRANTYPENAME, "?");
  EXPECT_EQ(approved.ACCOUNT, "6035710000001234");
  EXPECT_EQ(approved.CLERK, " Ann ");  // kept as stored
  EXPECT_EQ(approved.AMT, "2500");
  const TLastGFTranFileRecord newest(false, true);
  EXPECT_EQ(newest.RESULTCODE, "0005");
}

TEST_F(LastTranTest, GiftRecordWithoutApprovedRowIsNotAvailable) {
  Store("3", "402", "0005");
  const TLastGFTranFileRecord record(true, true);
  EXPECT_EQ(record.RESULTCODE, "n/a");
  // Unlike the first processor's record, the gift record shows "n/a" for the account too when no
  // row fits.
  EXPECT_EQ(record.ACCOUNT, "n/a");
  EXPECT_EQ(record.RECEIPTNO_RAW, "n/a");
}

}  // namespace
}  // namespace quorlen
