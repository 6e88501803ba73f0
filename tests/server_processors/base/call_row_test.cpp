// The row of a call through a link server when the link server had to spool
// it: the server stores it at once when the database lets it, answers from
// the file while the database stays busy, and never takes a row spooled
// before the call for the call's answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "platform/system_root.h"
#include "server/processors/base/processor_rows.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

constexpr TQVRetryPolicy kShortWait{4, 5ms};

class CallRowTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    testing::TempRootTest::SetUp();
    previous_ = TQVDatabase::DefaultRetryPolicy();
    TQVDatabase::SetDefaultRetryPolicy(kShortWait);
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase().VerifyAndUpgrade();
  }
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(previous_);
    testing::TempRootTest::TearDown();
  }

  static TQVTransactionValues Sale(const std::string& approval) {
    TQVTransactionValues v;
    v.ACCOUNT = "4111111111111111";
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.AMT = "1050";
    v.RESULTCODE = "000";
    v.APPROVALCODE = approval;
    v.DATE_TIME = "2026-12-14 10:00:00";
    return v;
  }

  // The approval codes of the first processor's rows in id order.
  static std::vector<std::string> Stored() {
    TQVDatabase database;
    database.Exec("select APPROVALCODE || '/' || QVPROCESSOR from QVTRANSACTION order by QVID");
    std::vector<std::string> codes;
    while (database.Next()) codes.push_back(database.Column(1).AsString());
    return codes;
  }

  const testing::NewInstallationKeyService keyService_;
  TQVRetryPolicy previous_;
};

TEST_F(CallRowTest, ARowSpooledBeforeTheCallIsNeverTheCallsAnswer) {
  TQVRowSpool spool = LinkServerSpool(TLinkServer::KdrCom);
  spool.Add(Sale("OLD001"));
  const TCallMark mark = MarkBeforeCall(TLinkServer::KdrCom);
  TQVTransactionValues row;
  EXPECT_FALSE(SpooledRowOfTheCall(TLinkServer::KdrCom, mark, "CCPurchaseReq", row));
  // The old row flushed, the spool empty: the next row still sorts after the mark.
  TQVDatabase database;
  EXPECT_EQ(spool.Flush(database), 1);
  spool.Add(Sale("NEW002"));
  EXPECT_GT(TQVRowSpool::Sequence(spool.NewestFile()), mark.NewestSpooled);
}

TEST_F(CallRowTest, TheCallsSpooledRowIsStoredOnceWhenTheDatabaseLetsTheServer) {
  TQVRowSpool spool = LinkServerSpool(TLinkServer::KdrCom);
  spool.Add(Sale("OLD001"));
  const TCallMark mark = MarkBeforeCall(TLinkServer::KdrCom);
  spool.Add(Sale("NEW002"));
  TQVTransactionValues row;
  // Stored now, in order: the database answers as always.
  EXPECT_FALSE(SpooledRowOfTheCall(TLinkServer::KdrCom, mark, "CCPurchaseReq", row));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"OLD001/1", "NEW002/1"}));
  EXPECT_TRUE(spool.Empty());
  EXPECT_FALSE(SpooledRowOfTheCall(TLinkServer::KdrCom, mark, "CCPurchaseReq", row));
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(CallRowTest, WhileTheDatabaseStaysBusyTheFileAnswersAndStays) {
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    SCOPED_TRACE(link == TLinkServer::KdrCom ? "KdrCom" : "FennickCom");
    TQVRowSpool spool = LinkServerSpool(link);
    const TCallMark mark = MarkBeforeCall(link);
    spool.Add(Sale("APP003"));
    TQVTransactionValues row;
    {
      testing::HeldDatabaseLock lock(TQVDatabase::GetDatabasePath());
      ASSERT_TRUE(SpooledRowOfTheCall(link, mark, "CCPurchaseReq", row));
    }
    EXPECT_EQ(row.APPROVALCODE, "APP003");
    EXPECT_EQ(row.ACCOUNT, "4111111111111111");
    EXPECT_EQ(spool.Files().size(), 1u);
    TQVDatabase database;
    EXPECT_EQ(spool.Flush(database), 1);
  }
  EXPECT_EQ(Stored(), (std::vector<std::string>{"APP003/1", "APP003/3"}));
}

}  // namespace
}  // namespace quorlen
