// Report queries answered by the real QorlnSrv: query files dropped into its
// folders, rows written by the system's own row writers, answers read back
// by the one packet reader. The card-number scan of every test's root shows
// that no packet carries a card number in clear.
#include <signal.h>

#include <cstdio>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/text_helpers.h"

#include "common/reports/report_detail_items.h"
#include "common/settings/monitor_setup.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/data_packet.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "tests/support/real_server.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::RealServerTest;

const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
const char* const kCard = "4111111111111111";

std::string Head(const std::vector<std::string>& names, const char* success) {
  std::string head = std::string("<?XML VERSION=\"1\"?>\n<DATAPACKET VERSION=\"1\"><RESULT><SUCCESS>") + success +
                     "</SUCCESS></RESULT><META>";
  for (const std::string& name : names) head += "<FIELD NAME=\"" + name + "\" DATATYPE=\"string\"/>";
  return head + "</META><ROWDATA>\n";
}
const std::string kTail = "</ROWDATA></DATAPACKET>\n";

class ReportQueryEndToEndTest : public RealServerTest {
 protected:
  // An approved sale of the merchant in a batch on 2 March 2026.
  void StoreSale(const std::string& merchant, const std::string& item, const std::string& batch) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = kCard;
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.ACCOUNTTYPE = "VIS";
    v.ACCOUNTENTRY = "S";
    v.EXPYYMM = "2612";
    v.AMT = "1000";
    v.BATCHAMT = "1000";
    v.RESULTCODE = "000";
    v.DESCRIPTION = "APPROVED";
    v.APPROVALCODE = "A" + item;
    v.ITEMNO = item;
    v.BATCHNO = batch;
    v.MERCHANTID = merchant;
    v.BANKID = installation_.bankId;
    v.DATE_TIME = "2026-03-02 08:0" + item + ":00";
    v.DATE_TIME_LOCAL = v.DATE_TIME;
    ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
  }
  void StoreRows() {
    StoreSale(installation_.merchantId, "1", "7");
    StoreSale(installation_.merchantId, "2", "8");
    StoreSale("OTHER", "3", "7");
  }

  // Drops the query and waits for its answer; no hold file may stay.
  std::string Ask(const std::string& folder, const std::string& name, const std::string& line) {
    WriteRequest(folder + name + ".QVXMLREQ", line + "\r\n");
    const std::string answer = Answer(folder + name + ".QVXMLANS");
    EXPECT_TRUE(Eventually([&] { return !FileExists(root_.File(folder + name + ".QVXMLHLD")); }));
    return root_.File(folder + name + ".QVXMLANS");
  }
  // The detail rows of an answer: item numbers, and the SUCCESS text.
  static std::string DetailItems(const std::string& answer, std::string* success = nullptr) {
    TReportDetailItems items;
    std::string seen;
    const TDataPacketRead read = ReadDataPacket(answer, DetailPacketFields(), [&](const std::vector<std::string>&) {});
    if (success != nullptr) *success = read.Success;
    EXPECT_TRUE(items.LoadFromDataPacket(answer));
    for (int i = 0; i < items.Count(); ++i) seen += items.GetColumn(i)[dcITEMNUM] + " ";
    return seen;
  }
};

TEST_F(ReportQueryEndToEndTest, ClientInfoNamesTheFoldersMerchant) {
  StartServer();
  const std::string expected = Head({"MERCHANTID"}, "T") + "<ROW MERCHANTID=\"" + installation_.merchantId +
                               "\"/>\n" + kTail;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Ask(kMerchant, "info", "\"GETCLIENTINFO\""), bytes));
  EXPECT_EQ(bytes, expected);
  // A folder no merchant lists gets the first merchant.
  ASSERT_TRUE(ReadWholeFile(Ask("Quorlen/LocalTran/", "info", "GETCLIENTINFO"), bytes));
  EXPECT_EQ(bytes, expected);
}

TEST_F(ReportQueryEndToEndTest, DetailOfTheAskingFoldersMerchantItsBatchesAndAFailedLoad) {
  StartServer();
  StoreRows();
  std::string success;
  EXPECT_EQ(DetailItems(Ask(kMerchant, "all", "\"REPORTDETAIL\",\"Date Range\",\"03-02-2026\",\"03-02-2026\","
                                              "\"\",\"F\",\"F\",\"F\",\"\""), &success),
            "1 2 ");
  EXPECT_EQ(success, "T");
  EXPECT_EQ(DetailItems(Ask(kMerchant, "batch", "\"REPORTDETAIL\",\"Batch Number(s)\",\"03-02-2026\","
                                                "\"03-02-2026\",\"8\",\"T\",\"F\",\"F\",\"\"")),
            "2 ");
  // A batch number is read as a number: "0008" is batch 8.
  EXPECT_EQ(DetailItems(Ask(kMerchant, "zeros", "\"REPORTDETAIL\",\"Batch Number(s)\",\"03-02-2026\","
                                                "\"03-02-2026\",\"0008\",\"T\",\"F\",\"F\",\"\"")),
            "2 ");
  // A selection kind no query takes is refused with words, not answered
  // with no rows as if there were none.
  EXPECT_EQ(DetailItems(Ask(kMerchant, "kind", "\"REPORTDETAIL\",\"Batches\",\"03-02-2026\",\"03-02-2026\","
                                               "\"8\",\"F\",\"F\",\"F\",\"\""), &success),
            "");
  EXPECT_EQ(success, "F");
  EXPECT_TRUE(Eventually([&] {
    return Log().find("Unknown report selection kind \"BATCHES\": the query takes \"DATE RANGE\" or "
                      "\"BATCH NUMBER(S)\"") != std::string::npos;
  }));
  EXPECT_EQ(DetailItems(Ask(kMerchant, "bad", "\"REPORTDETAIL\",\"Date Range\",\"13-45-2026\",\"03-02-2026\","
                                              "\"\",\"F\",\"F\",\"F\",\"\""), &success),
            "");
  EXPECT_EQ(success, "F");
  EXPECT_TRUE(Eventually([&] { return Log().find("ERROR: CardDetailQuery- ") != std::string::npos; }));
}

TEST_F(ReportQueryEndToEndTest, GiftDetailGivesItsTwentyFields) {
  StartServer();
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Ask(kMerchant, "gift", "\"GIFTREPORTDETAIL\",\"Date Range\",\"03-02-2026\","
                                                   "\"03-02-2026\",\"\""),
                            bytes));
  EXPECT_EQ(bytes.substr(0, bytes.find("<ROWDATA>")).size(),
            Head({"CARDTYPE", "REQTYPE", "INPUTTYPE", "RESPONSECODE", "BATCHNUM", "BATCHREFNUM", "TRANSID",
                  "COMMENT", "ACCOUNT", "ACCOUNTEXP", "AMOUNT", "PREVBALANCE", "CURRBALANCE", "DATE", "TIME",
                  "REGISTER", "SALESPERSON", "CUSTOMCLERK", "CUSTOMRECEIPT", "CUSTOMREGISTER"},
                 "T")
                    .find("<ROWDATA>"));
  EXPECT_NE(bytes.find("<SUCCESS>T</SUCCESS>"), std::string::npos);
}

TEST_F(ReportQueryEndToEndTest, UnrecognisedQueriesAreAnsweredFailedAndTwoQueriesOfOneTickBothAnswered) {
  StartServer();
  StoreRows();
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Ask(kMerchant, "odd", "\"REPORTSOMETHING\""), bytes));
  EXPECT_EQ(bytes, Head({}, "F") + kTail);
  EXPECT_TRUE(Eventually([&] { return Log().find("ERROR: TTransact_Thread- ") != std::string::npos; }));

  // Both files are there before the server looks again.
  ASSERT_EQ(::kill(server_, SIGSTOP), 0);
  WriteRequest(kMerchant + "one.QVXMLREQ", "GETCLIENTINFO\r\n");
  WriteRequest(kMerchant + "two.QVXMLREQ",
               "\"REPORTDETAIL\",\"Date Range\",\"03-02-2026\",\"03-02-2026\",\"\",\"F\",\"F\",\"F\",\"\"\r\n");
  ASSERT_EQ(::kill(server_, SIGCONT), 0);
  EXPECT_NE(Answer(kMerchant + "one.QVXMLANS").find(installation_.merchantId), std::string::npos);
  Answer(kMerchant + "two.QVXMLANS");
  EXPECT_EQ(DetailItems(root_.File(kMerchant + "two.QVXMLANS")), "1 2 ");
}

TEST_F(ReportQueryEndToEndTest, AShutdownWhileAQueryLoadsEndsAfterIt) {
  StartServer();
  {
    TQVDatabase database;
    // Only the rows' number matters here, not that each write reaches the disk.
    database.Exec("PRAGMA synchronous = OFF");
    for (int i = 0; i < 20000; ++i) {
      TQVTransactionValues v;
      v.QVPROCESSOR = "1";
      v.TRANTYPE = "1";
      v.ACCOUNT = kCard;
      v.ACCOUNTTYPE = "VIS";
      v.ACCOUNTENTRY = "S";
      v.AMT = "100";
      v.RESULTCODE = "000";
      v.ITEMNO = std::to_string(i);
      v.BATCHNO = "7";
      v.MERCHANTID = installation_.merchantId;
      v.BANKID = installation_.bankId;
      v.DATE_TIME_LOCAL = "2026-03-02 09:00:00";
      ASSERT_TRUE(database.InsertTransaction(v));
    }
  }
  WriteRequest(kMerchant + "big.QVXMLREQ",
               "\"REPORTDETAIL\",\"Date Range\",\"03-02-2026\",\"03-02-2026\",\"\",\"F\",\"F\",\"F\",\"\"\r\n");
  ASSERT_TRUE(Eventually([&] { return !FileExists(root_.File(kMerchant + "big.QVXMLREQ")); }));
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  EXPECT_EQ(testing::WaitExit(server_, 120s), 0);
  server_ = -1;
  // The thread finished its answer before the server ended.
  EXPECT_TRUE(FileExists(root_.File(kMerchant + "big.QVXMLANS")));
  EXPECT_FALSE(FileExists(root_.File(kMerchant + "big.QVXMLHLD")));
}

// A query the server had taken when it stopped is taken again at the next
// start and answered: it only reads what is stored.
TEST_F(ReportQueryEndToEndTest, AQueryInterruptedByAStopIsAnsweredAfterTheStart) {
  PrepareDefaultInstallation(installation_);
  WriteRequest(kMerchant + "left.QVXMLHLD", "GETCLIENTINFO\r\n");
  StartKeyService();
  LaunchServer();
  EXPECT_NE(Answer(kMerchant + "left.QVXMLANS").find(installation_.merchantId), std::string::npos);
  EXPECT_TRUE(Eventually([&] { return !FileExists(root_.File(kMerchant + "left.QVXMLHLD")); }));
  EXPECT_NE(Log().find("was interrupted; it is taken again"), std::string::npos);
}

TEST_F(ReportQueryEndToEndTest, QueriesRenamedIntoTheFolderAtOnceAreEachAnsweredOnce) {
  PrepareDefaultInstallation(installation_);
  {
    TMonitorSetup setup;
    setup.Load();
    setup.DetailLevel = 1;  // every load of a hold file is traced
    setup.Save();
  }
  StartKeyService();
  LaunchServer();
  constexpr int kQueries = 60;
  constexpr int kRounds = 4;
  const std::string staging = "Quorlen/Staging/";
  const auto name = [](int i) { return "Q" + std::to_string(i); };
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kQueries; ++i) WriteRequest(staging + name(i) + ".QVXMLREQ", "GETCLIENTINFO\r\n");
    // Each lands whole in the folder the server watches, as fast as the renames go.
    for (int i = 0; i < kQueries; ++i) {
      ASSERT_EQ(std::rename(root_.File(staging + name(i) + ".QVXMLREQ").c_str(),
                            root_.File(kMerchant + name(i) + ".QVXMLREQ").c_str()),
                0);
    }
    for (int i = 0; i < kQueries; ++i) {
      EXPECT_NE(Answer(kMerchant + name(i) + ".QVXMLANS").find(installation_.merchantId), std::string::npos)
          << round << " " << i;
    }
    ASSERT_TRUE(Eventually([&] {
      for (int i = 0; i < kQueries; ++i) {
        if (FileExists(root_.File(kMerchant + name(i) + ".QVXMLHLD"))) return false;
      }
      return true;
    }));
    for (int i = 0; i < kQueries; ++i) ::remove(root_.File(kMerchant + name(i) + ".QVXMLANS").c_str());
  }
  // Taken once each time: one load of its hold file per round, whenever the
  // log's lines come.
  std::vector<int> loads(kQueries);
  const auto countLoads = [&] {
    std::fill(loads.begin(), loads.end(), 0);
    const std::string log = Log();
    int total = 0;
    for (std::size_t at = log.find("Loading Req file "); at != std::string::npos;
         at = log.find("Loading Req file ", at + 1)) {
      std::string line = log.substr(at, log.find('\n', at) - at);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t slash = line.rfind('/');
      for (int i = 0; i < kQueries; ++i) {
        if (line.substr(slash + 1) == name(i) + ".QVXMLHLD") ++loads[static_cast<std::size_t>(i)], ++total;
      }
    }
    return total;
  };
  EXPECT_TRUE(Eventually([&] { return countLoads() >= kQueries * kRounds; }));
  (void)countLoads();
  for (int i = 0; i < kQueries; ++i) EXPECT_EQ(loads[static_cast<std::size_t>(i)], kRounds) << name(i);
  const std::string log = Log();
  EXPECT_EQ(log.find("ERROR", log.find("Quorlen Server Started")), std::string::npos) << log;
}

}  // namespace
}  // namespace quorlen
