// Training mode answers by the last digit of the amount; offline mode keeps
// the request lines it approves, encrypted, and declines what it cannot keep.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/system_root.h"
#include "server/processing/monitor_trans_process.h"
#include "server/processing/offline_requests.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/server_processing/processing_fixture.h"

namespace quorlen {
namespace {

using testing::FakeFennickGeneral;
using testing::FakeKdrGeneral;
using testing::FakeRetail;
using testing::FakeStoreValue;
using testing::ProcessingTest;
using testing::RecordingConcord;

const std::string kSaleLine = "C1,CL,77,4111111111111111,1205,10.00,55555,ADDR,123";

class ModeTest : public ProcessingTest {
 protected:
  // Processes one record and gives the link calls it caused.
  std::vector<std::string> Process(int code, const std::string& amount, bool offline,
                                   bool withStore = true, const std::string& line = kSaleLine) {
    auto& calls = links_.log->calls;
    RecordingConcord store(links_.log);
    TRequest request(TRequest::kFileRequest, root_.File("TRAN/SALE01.req"), "", "", nullptr);
    TMonitorTransProcess process(request, offline, withStore ? &store : nullptr,
                                 std::make_shared<FakeFennickGeneral>("FennickCom", calls),
                                 std::make_shared<FakeStoreValue>(),
                                 std::make_shared<FakeKdrGeneral>("KdrCom", calls),
                                 std::make_shared<FakeRetail>());
    TQVTran& tran = process.WorkingRecord();
    tran.TRANSACTIONTYPE = code;
    tran.AMOUNT = amount;
    tran.REQUESTLINE = line;
    tran.RESULT_DESCRIPTION = "as validated";
    calls.clear();
    process.ProcessTransaction();
    answered_ = tran;
    return calls;
  }

  TQVTran answered_;
};

TEST_F(ModeTest, TrainingAnswersByTheLastDigitOfTheAmount) {
  StartServer({"/T"});
  SetProcessors("TWL", "FENNICK");
  struct Case {
    int code;
    const char* amount;
    bool success;
    const char* approval;
    const char* description;
  } cases[] = {
      {ttPurchase, "10.00", true, "TRNING", "as validated"},
      {ttPurchase, "10.01", false, "", "Decline training transaction"},
      {ttReturn, "5.05", false, "", "Decline training transaction"},
      {ttGiftIssue, "20.08", true, "TRNING", "as validated"},
      {ttReport, "", false, "", "as validated"},
      {ttBalanceInquiry, "10.00", false, "Unable to perform transaction in Training Mode",
       "as validated"},
      {ttForceBalance, "", false, "Unable to perform transaction in Training Mode", "as validated"},
      {ttTotalsReview, "", false, "Unable to perform transaction in Training Mode", "as validated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.amount);
    EXPECT_TRUE(Process(c.code, c.amount, false).empty());
    EXPECT_EQ(answered_.RESULT_SUCCESS, c.success);
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, c.approval);
    EXPECT_EQ(answered_.RESULT_DESCRIPTION, c.description);
  }
  EXPECT_TRUE(Traced("E Training Mode Enabled"));
  EXPECT_TRUE(Traced("Approved request (Training Mode) SALE01"));
  EXPECT_TRUE(Traced("Declined request (Training Mode) SALE01"));
}

TEST_F(ModeTest, TrainingComesBeforeTheStoreCheckButNotBeforeTheVersion) {
  StartServer({"/T"});
  SetProcessors("CONCORD", "CONCORD");
  Process(ttPurchase, "10.00", false, false);
  EXPECT_EQ(answered_.RESULT_APPROVALCODE, "TRNING");
  SetProcessors("TWL", "FENNICK");
  Process(ttGetQVVersionInfo, "", false);
  EXPECT_TRUE(answered_.RESULT_SUCCESS);
  EXPECT_EQ(answered_.RESULT_APPROVALCODE, "6.1.2");
}

TEST_F(ModeTest, TrainingWithAnAmountThatEndsInNoDigitDeclines) {
  StartServer({"/T"});
  Process(ttPurchase, "10.0X", false);
  EXPECT_FALSE(answered_.RESULT_SUCCESS);
  // Nothing went to a host: the error says so.
  EXPECT_EQ(answered_.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  EXPECT_TRUE(Traced("E ERROR: DebugTestTransaction- "));
}

TEST_F(ModeTest, OfflineApprovesAndKeepsTheLineEncrypted) {
  SetProcessors("TWL", "FENNICK");
  EXPECT_TRUE(Process(ttPurchase, "10.00", true).empty());
  EXPECT_TRUE(answered_.RESULT_SUCCESS);
  EXPECT_EQ(answered_.RESULT_APPROVALCODE, "OFFLIN");
  EXPECT_TRUE(Traced("Approving Offline transaction"));
  Process(ttVoidSale, "10.00", true, true, "C2,CL,78,4111111111111111,1205,10.00,OK1234");

  const std::string path = root_.File("Quorlen/Offline/Offline.req");
  ASSERT_EQ(OfflineRequestFilePath(), path);
  std::string stored;
  ASSERT_TRUE(ReadWholeFile(path, stored));
  EXPECT_EQ(stored.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(stored.find("C1,"), std::string::npos);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadOfflineRequestLines(lines));
  EXPECT_EQ(lines,
            (std::vector<std::string>{kSaleLine, "C2,CL,78,4111111111111111,1205,10.00,OK1234"}));
  // Each stored line is the card-data cipher's text, not the record scrambler's.
  const std::string first = stored.substr(0, stored.find("\r\n"));
  EXPECT_EQ(TQVEncrypt().DecryptString(first), kSaleLine);
  EXPECT_NE(first, TQVEncrypt::ScrambleRecordHex(kSaleLine));

  // A line that does not decrypt is reported; the others are still given.
  ASSERT_TRUE(WriteFileAtomic(path, stored + TQVEncrypt::ScrambleRecordHex(kSaleLine) + "\r\n"));
  EXPECT_FALSE(ReadOfflineRequestLines(lines));
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ModeTest, OfflineDeclinesWhatItCannotSendLater) {
  SetProcessors("TWL", "FENNICK");
  for (int code : {ttDebitPurchase, ttDebitVoid, ttBalanceInquiry, ttTotalsReview, ttGiftIssue,
                   ttGiftBatchClose, ttQVVoid}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Process(code, "10.00", true).empty());
    EXPECT_FALSE(answered_.RESULT_SUCCESS);
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, "0QV");
    EXPECT_EQ(answered_.RESULT_DESCRIPTION,
              "Transaction not allowed when Offline Processing is enabled");
  }
  // A request without a line (an XML request) has nothing to send later.
  Process(ttPurchase, "10.00", true, true, "");
  EXPECT_EQ(answered_.RESULT_APPROVALCODE, "0QV");
  EXPECT_FALSE(FileExists(OfflineRequestFilePath()));
  EXPECT_TRUE(Traced("Declining Offline transaction"));
}

TEST_F(ModeTest, OfflineProcessesReportsAndHistoryAndChecksTheStoreFirst) {
  SetProcessors("TWL", "FENNICK");
  EXPECT_EQ(Process(ttReport, "", true), std::vector<std::string>{"GetReport(record)"});
  traces_.clear();
  EXPECT_TRUE(Process(ttTransactionHistory, "", true).empty());
  EXPECT_TRUE(Traced("CreateTransHistory:  Success"));
  SetProcessors("CONCORD", "CONCORD");
  Process(ttPurchase, "10.00", true, false);
  EXPECT_EQ(answered_.RESULT_DESCRIPTION, "Invalid Concord StoreID");
  EXPECT_FALSE(FileExists(OfflineRequestFilePath()));
}

TEST_F(ModeTest, AnOfflineLineThatCannotBeKeptIsNotApproved) {
  SetProcessors("TWL", "FENNICK");
  // A folder in the way of the file.
  ForceDirectories(root_.File("Quorlen/Offline/Offline.req"));
  Process(ttPurchase, "10.00", true);
  EXPECT_FALSE(answered_.RESULT_SUCCESS);
  EXPECT_EQ(answered_.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  EXPECT_TRUE(Traced("E ERROR: ProcessTransaction- "));
}

}  // namespace
}  // namespace quorlen
