// The report lists of a computer without the transaction database: their
// query lines, the packet read back with the same rows as a database load,
// the status window and the answer file, over a recording query path.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/reports/report_detail_items.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/data_packet.h"
#include "common/store/report_query_path.h"
#include "tests/common/reports/report_fixture.h"
#include "tests/server_shell/forms/recording_status_window.h"

namespace quorlen::testing {
namespace {

// Records every query line and answers with what `answer` gives.
class RecordingQueryPath : public TReportQueryPath {
 public:
  // The line is kept before the answer is made, so a query that gets no answer is still recorded.
  // An empty string stands for no answer, and that is also what comes back while no answer
  // function is set.
  std::string Ask(const std::string& line) override {
    lines.push_back(line);
    return answer ? answer() : std::string();
  }
  std::vector<std::string> lines;
  std::function<std::string()> answer;
};

class ReportQueryLoadTest : public ReportTest {
 protected:
  // Only the local date of the third sale is moved to 5 March. Its DATE_TIME stays on 2 March, so
  // a load of 2 March alone gives two rows and shows that the range goes by local time.
  void SetUp() override {
    ReportTest::SetUp();
    Store(Row("08:00:00", "1", "1", "1000"));
    Store(Row("08:01:00", "4", "2", "500"));
    auto later = Row("08:00:00", "1", "3", "700");
    later.DATE_TIME_LOCAL = "2026-03-05 08:00:00";
    later.BATCHNO = "8";
    Store(later);
    TConcordCallRecord call;
    call.MethodName = "CreditCardCharge";
    call.AccountNumber = kReportCard;
    call.TransactionAmount = "12.50";
    call.ReferenceNumber = "234567";
    call.ResultCode = "00";
    call.TransactionDate = "260302";
    call.TransactionTime = "030405";
    call.CCEntry = "Keyed";
    call.StoreID = "STORE-1";
    ASSERT_TRUE(TConcordLocalTransactions().SaveTransaction(call));
    previous_ = SetReportQueryPath(path_);
  }
  void TearDown() override {
    // The query path outlives the fixture, so the one found at SetUp is put back for the tests
    // that follow.
    SetReportQueryPath(previous_);
    ReportTest::TearDown();
  }

  // From now on the lists are those of a terminal that asks the server.
  void BecomeRemoteClient() {
    // Both steps are needed: a server with this same setting still reads its own database. Rows
    // wanted for comparison must be loaded before this call, since later loads ask the query path.
    BeTheTerminal();
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n");
  }
  // The closing slash matters, because AnswerPath appends the file name directly.
  std::string AnswerFolder() const { return root_.File("Quorlen/Transactions") + "/"; }
  std::string AnswerPath() const { return AnswerFolder() + "q.QVXMLANS"; }

  // The fixture keeps its own reference, so a test can set the answer and read the recorded lines
  // after the path was handed over.
  std::shared_ptr<RecordingQueryPath> path_ = std::make_shared<RecordingQueryPath>();
  std::shared_ptr<TReportQueryPath> previous_;
};

const std::vector<std::string> kShownAndHidden = {"create Querying Quorlen Server", "show", "free"};

TEST_F(ReportQueryLoadTest, DetailRowsFromTheServerAreThoseOfTheDatabase) {
  ForceDirectories(AnswerFolder());
  std::vector<std::array<std::string, TReportDetailItemsColumn::kCount>> expected;
  {
    TReportDetailItems items;
    items.HideAdjustments = true;
    items.ReportOption3 = true;
    // Still the server here: the database gives the expected rows, and the same list then writes
    // the packet that later serves as the answer.
    items.Load("Batch Number(s)", {"7", "8"}, Day(2), Day(5));
    ASSERT_EQ(items.Count(), 3);
    for (int i = 0; i < items.Count(); ++i) expected.push_back(items.GetColumn(i).Texts);
    ASSERT_TRUE(items.SaveAsDataPacket(AnswerFolder(), "q", "QVXMLANS"));
  }
  BecomeRemoteClient();
  path_->answer = [this] { return AnswerPath(); };
  // Events add up over the life of one script, so each load compared with kShownAndHidden needs a
  // fresh one.
  StatusWindowScript status;
  TReportDetailItems items;
  items.MerchantID = "MID-1";
  items.HideAdjustments = true;
  items.ReportOption3 = true;
  items.Load("Batch Number(s)", {"7", "8"}, Day(2), Day(5));
  // The tenth field asks for the marks the store keeps beside the host's text.
  EXPECT_EQ(path_->lines, std::vector<std::string>{"\"REPORTDETAIL\",\"Batch Number(s)\",\"03-02-2026\","
                                                   "\"03-05-2026\",\"7,8\",\"T\",\"F\",\"T\",\"MID-1\",\"T\""});
  ASSERT_EQ(items.Count(), 3);
  for (int i = 0; i < items.Count(); ++i) {
    EXPECT_EQ(items.GetColumn(i).Texts, expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(items.Row(i).RowNumber, i);
    // A load from the packet leaves these two slots empty, so code that works on such rows cannot
    // count on them.
    EXPECT_EQ(items.Row(i).Slot(rsReversalNumber), "");
    EXPECT_EQ(items.Row(i).Slot(rsLocalDate), "");
  }
  // The full card number comes back, not the masked ACCOUNTX text.
  EXPECT_EQ(items.GetColumn(0)[dcACCOUNT], kReportCard);
  // The load removes the answer file once it has read it.
  EXPECT_FALSE(FileExists(AnswerPath()));
  EXPECT_EQ(status.Events(), kShownAndHidden);
}

TEST_F(ReportQueryLoadTest, EFSNetRowsFromTheServerAreThoseOfTheDatabase) {
  ForceDirectories(AnswerFolder());
  std::vector<TConcordTexts> expected;
  {
    TConcordLocalTransactions list;
    // Dates may have a two-digit or a four-digit year: 260101 goes out as 01-01-26 and 20271231 as
    // 12-31-27.
    list.StartDate = "260101";
    list.EndDate = "20271231";
    list.MerchantID = "STORE-1";
    ASSERT_TRUE(list.LoadTransactions());
    for (int i = 0; i < list.Count; ++i) expected.push_back(list.GetItem(i).Texts);
    ASSERT_TRUE(PlaceDataPacket(AnswerFolder(), "q", "QVXMLANS", ConcordPacketFields(), [&](TDataPacketWriter& w) {
      for (int i = 0; i < list.Count; ++i) w.AddRow(list.GetItem(i).Texts);
    }));
  }
  BecomeRemoteClient();
  path_->answer = [this] { return AnswerPath(); };
  StatusWindowScript status;
  TConcordLocalTransactions list;
  list.StartDate = "260101";
  list.EndDate = "20271231";
  list.MerchantID = "STORE-1";
  EXPECT_TRUE(list.LoadTransactions());
  // This line has nine fields, without the tenth of the detail list, and its second and fifth
  // fields stay empty.
  EXPECT_EQ(path_->lines, std::vector<std::string>{"\"REPORTDETAIL\",\"\",\"01-01-26\",\"12-31-27\",\"\",\"F\","
                                                   "\"F\",\"F\",\"STORE-1\""});
  // Stops the test on a different count, before the loop could index past the expected rows.
  ASSERT_EQ(list.Count, static_cast<int>(expected.size()));
  for (int i = 0; i < list.Count; ++i) EXPECT_EQ(list.GetItem(i).Texts, expected[static_cast<size_t>(i)]);
  EXPECT_EQ(list.GetItem(0)[cfACCOUNTNUMBER], kReportCard);
  EXPECT_FALSE(FileExists(AnswerPath()));
  EXPECT_EQ(status.Events(), kShownAndHidden);
}

TEST_F(ReportQueryLoadTest, NoAnswerAndAnAnswerThatIsNotAPacketGiveNoRows) {
  BecomeRemoteClient();
  ForceDirectories(AnswerFolder());
  struct Case {
    const char* name;
    const char* answerBytes;  // nullptr: no answer came
  };
  const Case cases[] = {{"no answer", nullptr}, {"not XML", "this is no packet"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew on each call, because the first list's load deletes it and the
    // second list asks again.
    path_->answer = [&]() -> std::string {
      if (c.answerBytes == nullptr) return {};
      root_.Write("Quorlen/Transactions/q.QVXMLANS", c.answerBytes);
      return AnswerPath();
    };
    {
      StatusWindowScript status;
      TReportDetailItems items;
      items.Load("Date Range", {}, Day(2), Day(2));
      EXPECT_EQ(items.Count(), 0);
      // No rows for want of a usable answer is not a failed load; the flag is set when the load
      // raises.
      EXPECT_FALSE(items.LastLoadFailed());
      EXPECT_EQ(status.Events(), kShownAndHidden);
    }
    // An answer that cannot be read as a packet is deleted too.
    EXPECT_FALSE(FileExists(AnswerPath()));
    {
      StatusWindowScript status;
      TConcordLocalTransactions list;
      EXPECT_FALSE(list.LoadTransactions());
      EXPECT_EQ(list.Count, 0);
      EXPECT_EQ(status.Events(), kShownAndHidden);
    }
    EXPECT_FALSE(FileExists(AnswerPath()));
  }
}

TEST_F(ReportQueryLoadTest, WithoutAQueryPathTheLoadRaisesAndHidesTheWindow) {
  BecomeRemoteClient();
  SetReportQueryPath(nullptr);
  StatusWindowScript status;
  TReportDetailItems items;
  EXPECT_THROW(items.Load("Date Range", {}, Day(2), Day(2)), EQuorlenError);
  EXPECT_TRUE(items.LastLoadFailed());
  TConcordLocalTransactions list;
  EXPECT_THROW(list.LoadTransactions(), EQuorlenError);
  // Two loads under one script give the three events twice; each free shows that the window goes
  // away although the load raised.
  EXPECT_EQ(status.Events(), (std::vector<std::string>{"create Querying Quorlen Server", "show", "free",
                                                       "create Querying Quorlen Server", "show", "free"}));
}

TEST_F(ReportQueryLoadTest, TheServerReadsItsDatabaseWhateverItsSettingsSay) {
  WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n");
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  // The sales of 08:00 and 08:01; the third falls on 5 March by its local date.
  EXPECT_EQ(items.Count(), 2);
  TConcordLocalTransactions list;
  list.StartDate = "260101";
  list.EndDate = "271231";
  EXPECT_TRUE(list.LoadTransactions());
  // Neither list asked the query path, so both results came from the database.
  EXPECT_TRUE(path_->lines.empty());
}

}  // namespace
}  // namespace quorlen::testing
