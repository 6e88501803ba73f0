// The report lists of a terminal without the transaction database, over the
// terminal's query path: the query lines as the simulated server side of the
// folder records them, the answers it gives or withholds, and the same rows
// as a database load when the real QorlnSrv answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "common/reports/report_detail_items.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "terminal/submission/report_query_files.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/remote_terminal_fixture.h"
#include "tests/common/submission/submission_fixture.h"
#include "tests/server_shell/forms/recording_status_window.h"
#include "tests/support/key_service_process.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

TSubmissionServices QuickServices() {
  TSubmissionServices services = DefaultSubmissionServices();
  services.queryPoll = 50ms;
  return services;
}

LocalDateTime Day(int year, int month, int day) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

const std::vector<std::string> kShownAndHidden = {"create Querying Quorlen Server", "show", "free"};

class ReportQueryLoadsTest : public testing::SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    ASSERT_TRUE(ForceDirectories(folder_));
    ASSERT_TRUE(ForceDirectories(work_));
    UseServerFolder("C:\\Quorlen\\Transactions\\Merchant1");
    SetLocal("GENERAL", "TRANSACTIONTIMEOUT", "1");
    previous_ = SetReportQueryPath(std::make_shared<TReportQueryFiles>(QuickServices()));
  }
  void TearDown() override {
    SetReportQueryPath(previous_);
    SubmissionTest::TearDown();
  }

  std::string folder_ = Folder("Quorlen/Transactions/Merchant1");
  std::string work_ = Folder("peer");
  std::shared_ptr<TReportQueryPath> previous_;
};

TEST_F(ReportQueryLoadsTest, TheQueryLinesAreThoseOfEachList) {
  testing::FolderServerPeer peer(folder_, "take 0\nanswer\ntext <DATAPACKET/>\nanswer\ntext <DATAPACKET/>\n", work_);
  ASSERT_TRUE(peer.Running());
  TReportDetailItems items;
  items.MerchantID = "M-1";
  items.HidePartialReversals = true;
  items.Load("Batch Number(s)", {"12", "13"}, Day(2026, 3, 2), Day(2026, 3, 5));
  EXPECT_EQ(items.Count(), 0);
  TConcordLocalTransactions list;
  list.MerchantID = "STORE-1";
  list.StartDate = "260302";
  list.EndDate = "20260305";
  EXPECT_FALSE(list.LoadTransactions());
  EXPECT_EQ(peer.Recorded(),
            (std::vector<std::string>{
                // The terminal asks for the store's host-lacks marks too.
                "\"REPORTDETAIL\",\"Batch Number(s)\",\"03-02-2026\",\"03-05-2026\",\"12,13\",\"F\",\"T\",\"F\","
                "\"M-1\",\"T\"\r\n",
                "\"REPORTDETAIL\",\"\",\"03-02-26\",\"03-05-26\",\"\",\"F\",\"F\",\"F\",\"STORE-1\"\r\n"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(ReportQueryLoadsTest, NoAnswerOrOneThatIsNotXMLGivesNoRows) {
  {
    // Never taken: the wait ends at the time-out and the request is withdrawn.
    testing::StatusWindowScript status;
    TReportDetailItems items;
    items.Load("Date Range", {}, Day(2026, 3, 2), Day(2026, 3, 2));
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(status.Events(), kShownAndHidden);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
  }
  testing::FolderServerPeer peer(folder_, "take 0\nanswer\ntext not a packet\n", work_);
  ASSERT_TRUE(peer.Running());
  testing::StatusWindowScript status;
  TConcordLocalTransactions list;
  EXPECT_FALSE(list.LoadTransactions());
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(status.Events(), kShownAndHidden);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// The real server answers; the test process plays the terminal on another
// machine with the server's folder as its transaction folder.
class ReportQueryServerLoadsTest : public testing::RemoteTerminalTest {
 protected:
  // Starts the server with the rows of both lists stored by the system's own writers.
  void StartWithRows(bool efsnet) {
    PrepareDefaultInstallation(installation_);
    if (efsnet) PrepareDefaultEFSNet(installation_, {"https://127.0.0.1:9/efsnet.asmx?WSDL", ""});
    StartKeyService();
    LaunchServer();
    for (int i = 1; i <= 3; ++i) {
      TQVTransactionValues v;
      v.QVPROCESSOR = "1";
      v.TRANTYPE = i == 2 ? "4" : "1";
      v.ACCOUNT = "4111111111111111";
      v.ACCOUNTX = "XXXXXXXXXXXX1111";
      v.ACCOUNTTYPE = "VIS";
      v.ACCOUNTENTRY = "S";
      v.EXPYYMM = "2612";
      v.AMT = std::to_string(100 * i);
      v.BATCHAMT = v.AMT;
      v.RESULTCODE = "000";
      v.APPROVALCODE = "A" + std::to_string(i);
      v.ITEMNO = std::to_string(i);
      v.BATCHNO = "7";
      v.MERCHANTID = installation_.merchantId;
      v.BANKID = installation_.bankId;
      // Stored out of time order: the rows come back in the load's order.
      v.DATE_TIME = "2026-03-02 08:0" + std::to_string(4 - i) + ":00";
      v.DATE_TIME_LOCAL = v.DATE_TIME;
      ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
    }
    for (const char* store : {kStore, "STORE-0002"}) {
      TConcordCallRecord call;
      call.MethodName = "CreditCardCharge";
      call.AccountNumber = "4111111111111111";
      call.TransactionAmount = "12.50";
      call.ResultCode = "00";
      call.TransactionDate = "260302";
      call.TransactionTime = "030405";
      call.CCEntry = "Keyed";
      call.StoreID = store;
      ASSERT_TRUE(TConcordLocalTransactions().SaveTransaction(call));
    }
  }
  static constexpr const char* kStore = "STORE-0001";
};

TEST_F(ReportQueryServerLoadsTest, DetailRowsAreThoseOfTheDatabase) {
  StartWithRows(false);
  std::vector<std::array<std::string, TReportDetailItemsColumn::kCount>> expected;
  {
    TReportDetailItems items;
    items.LoadFromDatabase("Date Range", {}, Day(2026, 3, 2), Day(2026, 3, 2));
    ASSERT_EQ(items.Count(), 3);
    for (int i = 0; i < items.Count(); ++i) expected.push_back(items.GetColumn(i).Texts);
  }
  BecomeRemoteTerminal();
  testing::StatusWindowScript status;
  TReportDetailItems items;
  items.MerchantID = installation_.merchantId;
  items.Load("Date Range", {}, Day(2026, 3, 2), Day(2026, 3, 2));
  ASSERT_EQ(items.Count(), 3);
  for (int i = 0; i < items.Count(); ++i) EXPECT_EQ(items.GetColumn(i).Texts, expected[static_cast<size_t>(i)]);
  EXPECT_EQ(items.GetColumn(0)[dcACCOUNT], "4111111111111111");
  EXPECT_EQ(status.Events(), kShownAndHidden);
}

TEST_F(ReportQueryServerLoadsTest, EFSNetRowsOfTheStoreAreThoseOfTheDatabase) {
  StartWithRows(true);
  std::vector<TConcordTexts> expected;
  {
    TConcordLocalTransactions list;
    list.StartDate = "000101";
    list.EndDate = "491231";
    list.MerchantID = kStore;
    ASSERT_TRUE(list.LoadFromDatabase());
    for (int i = 0; i < list.Count; ++i) expected.push_back(list.GetItem(i).Texts);
  }
  BecomeRemoteTerminal();
  testing::StatusWindowScript status;
  // Asked with two-digit years, as the list writes its dates.
  TConcordLocalTransactions list;
  list.StartDate = "000101";
  list.EndDate = "20491231";
  list.MerchantID = kStore;
  EXPECT_TRUE(list.LoadTransactions());
  ASSERT_EQ(list.Count, static_cast<int>(expected.size()));
  for (int i = 0; i < list.Count; ++i) EXPECT_EQ(list.GetItem(i).Texts, expected[static_cast<size_t>(i)]);
  EXPECT_EQ(list.GetItem(0)[cfACCOUNTNUMBER], "4111111111111111");
  EXPECT_EQ(status.Events(), kShownAndHidden);
  // Without a store of its own the query reports the asking folder's store.
  TConcordLocalTransactions folders;
  folders.StartDate = "000101";
  folders.EndDate = "491231";
  EXPECT_TRUE(folders.LoadTransactions());
  ASSERT_EQ(folders.Count, 1);
  EXPECT_EQ(folders.GetItem(0)[cfSTOREID], kStore);
}

}  // namespace
}  // namespace quorlen
