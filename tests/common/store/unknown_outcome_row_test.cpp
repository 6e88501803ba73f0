// The row of a call whose outcome nobody knows: the request's values kept,
// the card encrypted, nothing a host's answer gives, a result no reader
// approves, and an audit entry that names it with the card masked; a locked
// database keeps it in the spool like any host outcome.
#include "common/store/unknown_outcome_row.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/fresh_database_test.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

const std::string kCard = "4111111111111111";

class UnknownOutcomeRowTest : public testing::FreshDatabaseTest {
 protected:

  // A sale's row as the request gives it, with host values a careless caller
  // might have left in it.
  static TQVTransactionValues Request() {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = kCard;
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.EXPYYMM = "2812";
    v.AMT = "2500";
    v.MERCHANTID = "M1";
    v.CLERK = "CL1";
    v.RECEIPTNO = "R77";
    v.APPROVALCODE = "123456";
    v.ITEMNO = "0003";
    v.BATCHNO = "0012";
    v.BATCHAMT = "10000";
    v.DATE_TIME = "2006-12-08 13:45:01";
    return v;
  }

  const testing::NewInstallationKeyService keyService_;
};

TEST_F(UnknownOutcomeRowTest, KeepsTheRequestAndNothingOfAnAnswer) {
  const TQVTransactionValues row = UnknownOutcomeRow(Request(), "the host's answer was refused");
  EXPECT_EQ(row.RESULTCODE, kOutcomeUnknownCode);
  EXPECT_TRUE(IsUnknownOutcome(row.RESULTCODE));
  EXPECT_FALSE(IsUnknownOutcome("000"));
  EXPECT_EQ(row.DESCRIPTION, "OUTCOME UNKNOWN - the host's answer was refused");
  EXPECT_EQ(row.AMT, "2500");
  EXPECT_EQ(row.ACCOUNT, kCard);
  EXPECT_EQ(row.RECEIPTNO, "R77");
  for (const std::string& hostValue : {row.APPROVALCODE, row.ITEMNO, row.BATCHNO, row.BATCHAMT, row.DATE_TIME}) {
    EXPECT_EQ(hostValue, "");
  }
  // A reason too long for the column is cut where a phrase ends, never in one.
  EXPECT_EQ(UnknownOutcomeRow(Request(), std::string(300, 'x')).DESCRIPTION, "OUTCOME UNKNOWN");
  std::string phrases;
  while (phrases.size() < 300) phrases += "refused (code " + std::to_string(phrases.size()) + "), ";
  const std::string cut = UnknownOutcomeRow(Request(), phrases).DESCRIPTION;
  EXPECT_LE(cut.size(), 100u);
  const std::string reason = cut.substr(std::string("OUTCOME UNKNOWN - ").size());
  EXPECT_TRUE(phrases.starts_with(reason + " (") || phrases.starts_with(reason + ", ")) << cut;
  EXPECT_EQ(UnknownOutcomeRow(Request(), "").DESCRIPTION, "OUTCOME UNKNOWN");
}

TEST_F(UnknownOutcomeRowTest, IsStoredWithTheCardEncryptedOrSpooledWhileTheDatabaseIsLocked) {
  TQVRowSpool spool(root_.File("Spool"), ServerRowWriter());
  {
    TQVDatabase database(path_);
    std::string id;
    EXPECT_EQ(StoreUnknownOutcome(database, Request(), "no answer", ServerRowWriter(), spool, &id),
              TStoreOutcome::Stored);
    EXPECT_FALSE(id.empty());
  }
  {
    const testing::HeldDatabaseLock lock(path_);
    TQVDatabase database(path_);
    EXPECT_EQ(StoreUnknownOutcome(database, Request(), "no answer", ServerRowWriter(), spool),
              TStoreOutcome::StoredLater);
  }
  TQVDatabase database(path_);
  EXPECT_EQ(spool.Flush(database), 1);
  database.Exec("select RESULTCODE, DESCRIPTION, ACCOUNT, ITEMNO, AMT from QVTRANSACTION order by QVID");
  int rows = 0;
  while (database.Next()) {
    ++rows;
    EXPECT_EQ(database.Column(1).AsString(), "UNK");
    EXPECT_EQ(database.Column(2).AsString(), "OUTCOME UNKNOWN - no answer");
    EXPECT_NE(database.Column(3).AsString(), kCard);
    EXPECT_EQ(TQVEncrypt().DecryptString(database.Column(3).AsString()), kCard);
    EXPECT_EQ(database.Column(4).AsString(), "");
    EXPECT_EQ(database.Column(5).AsString(), "2500");
  }
  EXPECT_EQ(rows, 2);
}

TEST_F(UnknownOutcomeRowTest, TheAuditEntryNamesTheCallWithTheCardMasked) {
  const testing::AuditCapture audit;
  TQVTransactionValues row = Request();
  const std::string text = ReportUnknownOutcome("CRetail::CCPurchaseReq", row, "answer refused", "KdrCom");
  EXPECT_EQ(text, "CRetail::CCPurchaseReq: OUTCOME UNKNOWN - answer refused (XXXXXXXXXXXX1111 - 2500 - CC Purchase)");
  row.ACCOUNTX.clear();
  const std::string masked = ReportUnknownOutcome("op", row, "why", "KdrCom");
  EXPECT_EQ(masked.find(kCard), std::string::npos);
  EXPECT_NE(masked.find("1111"), std::string::npos);
  const auto entries = audit.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, TEventType::Warning);
  EXPECT_EQ(entries[0].eventId, 9u);
  EXPECT_NE(entries[0].strings[3].find("OUTCOME UNKNOWN"), std::string::npos);
}

// The kind as the records name it, whatever the program; a code no kind has
// stays a code; a kind its caller already named (the server's "Purchase")
// reads as named.
TEST_F(UnknownOutcomeRowTest, TheAuditEntryNamesTheKindAsTheRecordsDo) {
  for (const auto& [code, kind] : {std::pair{"1", "CC Purchase"}, std::pair{"3", "CC Force"},
                                   std::pair{"402", "Gift Redeem"}, std::pair{" 100 ", "DB Purchase"},
                                   std::pair{"77", "type 77"}, std::pair{"", "type "},
                                   std::pair{"Purchase", "Purchase"}, std::pair{"ECheck Void", "ECheck Void"}}) {
    TQVTransactionValues row = Request();
    row.TRANTYPE = code;
    EXPECT_TRUE(ReportUnknownOutcome("op", row, "why", "KdrCom").ends_with(std::string(" - ") + kind + ")")) << code;
  }
}

}  // namespace
}  // namespace quorlen
