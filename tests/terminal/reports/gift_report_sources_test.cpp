// Where the gift rows come from on a terminal without the transaction
// database: the query line, the status window, and what the lists say when
// the server's answer does not come, is not a packet or says the load failed.
// The answers are written by a scripted query path with the server's own
// packet writer; report_query_loads_test and this folder's server test show
// the real road.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/reports/report_data_packet.h"
#include "common/reports/report_detail_items.h"
#include "common/store/gift_detail_items.h"
#include "common/store/report_query_error.h"
#include "common/store/report_query_path.h"
#include "terminal/reports/gift_activity.h"
#include "terminal/reports/gift_liability.h"
#include "tests/server_shell/forms/recording_status_window.h"
#include "tests/terminal/reports/report_file_test.h"

namespace quorlen {
namespace {

// The status window's life during one query, in order. It is expected to be the same whether the
// query succeeds or fails.
const std::vector<std::string> kShownAndHidden = {"create Querying Quorlen Server", "show", "free"};

// None gives no file, NotXml a file that is no packet, Failed a packet with an error text, and
// Rows a good packet.
enum class TAnswer { None, NotXml, Failed, Rows };

// Answers each query as told, with the gift rows of this machine's database
// written by the server's packet writer.
class ScriptedQueryPath : public TReportQueryPath {
 public:
  // The folder must end in a separator, as the file name is appended directly.
  explicit ScriptedQueryPath(std::string folder) : folder_(std::move(folder)) {}
  std::string Ask(const std::string& queryLine) override {
    Lines.push_back(queryLine);
    const std::string path = folder_ + "answer.QVXMLANS";
    switch (Answer) {
      case TAnswer::None:
        // An empty path means that no answer came; the lists then report kQueryTimedOut.
        return {};
      case TAnswer::NotXml: {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs("this is not a packet", file);
        std::fclose(file);
        return path;
      }
      // Both cases load the same rows and differ in the error text alone, so a list may not take
      // rows from an answer that reports a failure.
      case TAnswer::Failed:
      case TAnswer::Rows: {
        TReportGCDetailItems rows;
        rows.LoadFromDatabase("Date Range", {}, From, To);
        EXPECT_TRUE(SaveAsDataPacket(rows, folder_, "answer", "QVXMLANS",
                                     Answer == TAnswer::Failed ? "database locked" : ""));
        return path;
      }
    }
    // Reached only if Answer holds none of the enumerators.
    return {};
  }

  TAnswer Answer = TAnswer::Rows;
  // The days the answer covers, whatever the query line asks for. SetUp sets them before the first
  // query.
  LocalDateTime From, To;
  std::vector<std::string> Lines;

 private:
  std::string folder_;
};

class GiftReportSourcesTest : public testing::ReportFileTest {
 protected:
  // The rows are stored while this machine still counts as the one with the database; the switch
  // to a terminal comes last.
  void SetUp() override {
    ReportFileTest::SetUp();
    ForceDirectories(root_.File("answers"));
    path_ = std::make_shared<ScriptedQueryPath>(root_.File("answers") + "/");
    path_->From = March(1);
    path_->To = March(3);
    previous_ = SetReportQueryPath(path_);
    for (int day = 1; day <= 3; ++day) {
      TQVTransactionValues v;
      v.QVPROCESSOR = "3";
      v.TRANTYPE = day == 1 ? "400" : "402";
      v.ACCOUNT = "6035710000001111";
      v.ACCOUNTTYPE = "GFT";
      v.ACCOUNTENTRY = "K";
      v.RESULTCODE = "0000";
      v.AMT = day == 1 ? "5000" : "-1000";
      // The balance left after each day: 5000, 4000, 3000, matching one issuance of 5000 and two
      // redemptions of 1000.
      v.GIFT_BALANCEAMT = std::to_string(5000 - 1000 * (day - 1));
      v.BATCHNO = "0012";
      v.ITEMNO = std::to_string(day);
      v.CLERK = "Ann";
      v.DATE_TIME = v.DATE_TIME_LOCAL = "2006-03-0" + std::to_string(day) + " 10:00:00";
      Store(v);
    }
    // The server's database stays, but the lists now ask the server.
    BeTheTerminal();
    // USELOCALMODEM=0 makes Load send a query instead of reading the database that is still here.
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n");
  }
  void TearDown() override {
    SetReportQueryPath(previous_);
    // The loader therefore has to delete each answer it was given, the unreadable and failed ones
    // included.
    EXPECT_TRUE(std::filesystem::is_empty(root_.File("answers")));  // no answer file is left
    ReportFileTest::TearDown();
  }
  static LocalDateTime March(int day) {
    LocalDateTime t;
    t.year = 2006;
    t.month = 3;
    t.day = day;
    return t;
  }

  // Shared with the installed query path, so a test can change Answer between loads and read Lines
  // afterwards.
  std::shared_ptr<ScriptedQueryPath> path_;
  std::shared_ptr<TReportQueryPath> previous_;
};

TEST_F(GiftReportSourcesTest, TheServersAnswerGivesTheRowsOfItsDatabase) {
  TReportGCDetailItems fromDatabase;
  // Reads the database directly, whatever the terminal's settings say, to get the rows the answer
  // is compared with.
  fromDatabase.LoadFromDatabase("Date Range", {}, March(1), March(3));
  testing::StatusWindowScript status;
  TReportGCDetailItems items;
  items.Load("Date Range", {}, March(1), March(3));
  const std::string dateRange = "\"GIFTREPORTDETAIL\",\"Date Range\",\"03-01-2006\",\"03-03-2006\",\"\"";
  EXPECT_EQ(path_->Lines, std::vector<std::string>{dateRange});
  EXPECT_EQ(status.Events(), kShownAndHidden);
  ASSERT_EQ(items.Count(), 3);
  for (int i = 0; i < items.Count(); ++i) {
    EXPECT_EQ(items.Row(i).RowNumber, i);  // from 0 for an answer
    EXPECT_EQ(items.Row(i).Texts, fromDatabase.Row(i).Texts);
  }
  EXPECT_EQ(items.Row(0).Texts[gcACCOUNT], "6035710000001111");  // decrypted by the reader
  EXPECT_EQ(items.ErrorText(), "");

  path_->Lines.clear();
  // The batch numbers travel joined by a comma inside one quoted field, and the dates are sent
  // along. Only the line is checked, as the scripted answer ignores the batches.
  items.Load("Batch Number(s)", {"0012", "0013"}, March(1), March(3));
  const std::string batches =
      "\"GIFTREPORTDETAIL\",\"Batch Number(s)\",\"03-01-2006\",\"03-03-2006\",\"0012,0013\"";
  EXPECT_EQ(path_->Lines, std::vector<std::string>{batches});
}

TEST_F(GiftReportSourcesTest, AFailedLoadGivesNoRowsAndSaysWhyUntilTheNextLoadSucceeds) {
  const std::pair<TAnswer, const char*> failures[] = {
      {TAnswer::None, kQueryTimedOut}, {TAnswer::NotXml, kQueryAnswerUnreadable}, {TAnswer::Failed, kQueryLoadFailed}};
  TReportGCDetailItems gifts;
  TReportGCActivity activity;
  TReportGCLiability liability;
  TReportDetailItems cards;
  for (const auto& [answer, text] : failures) {
    SCOPED_TRACE(text);
    // Each round starts with a good load of three rows. A count of 0 afterwards then proves that
    // the failure removed them, not that there were none.
    path_->Answer = TAnswer::Rows;
    gifts.Load("Date Range", {}, March(1), March(3));
    ASSERT_EQ(gifts.Count(), 3);
    path_->Answer = answer;
    // Made after the good load and compared before the next list loads, so it holds the events of
    // the one failing query.
    testing::StatusWindowScript status;
    gifts.Load("Date Range", {}, March(1), March(3));
    EXPECT_EQ(gifts.Count(), 0);
    EXPECT_EQ(gifts.ErrorText(), text);
    EXPECT_EQ(status.Events(), kShownAndHidden);
    activity.Load("Date Range", {}, March(1), March(3));
    EXPECT_EQ(activity.Count(), 0);
    EXPECT_EQ(activity.ErrorText(), text);
    liability.Load("Date Range", {}, March(1), March(3));
    EXPECT_EQ(liability.Count(), 0);
    EXPECT_EQ(liability.ErrorText(), text);
    if (answer != TAnswer::Failed) {  // the scripted path writes gift packets only
      cards.Load("Date Range", {}, March(1), March(3));
      EXPECT_EQ(cards.Count(), 0);
      EXPECT_EQ(cards.ErrorText(), text);
    }
  }
  // The same objects load again after the last failure, so their old error text must be cleared
  // and their rows return.
  path_->Answer = TAnswer::Rows;
  gifts.Load("Date Range", {}, March(1), March(3));
  EXPECT_EQ(gifts.Count(), 3);
  EXPECT_EQ(gifts.ErrorText(), "");
  activity.Load("Date Range", {}, March(1), March(3));
  EXPECT_EQ(activity.Count(), 3);
  EXPECT_EQ(activity.ErrorText(), "");
  liability.Load("Date Range", {}, March(1), March(3));
  // The three transactions share one account and so make one row. Its redeemed total is the sum of
  // the two 402 rows in cents: -1000 + -1000 = -2000.
  ASSERT_EQ(liability.Count(), 1);
  EXPECT_EQ(liability.Row(0)[glRedeemed], "-2000");
}

}  // namespace
}  // namespace quorlen
