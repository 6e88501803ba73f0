// A whole request: every line is read, validated, processed and answered, and
// the answer is finished, also when a line fails part way.
#include <unistd.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/com/outcome_words.h"
#include "platform/settings_pass.h"
#include "server/processing/monitor_trans_process.h"
#include "tests/server_intake/intake_fixture.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/server_processing/processing_fixture.h"

namespace quorlen {
namespace {

using testing::FakeFennickGeneral;
using testing::FakeKdrGeneral;
using testing::FakeRetail;
using testing::FakeStoreValue;
using testing::ProcessingTest;
using testing::RecordingConnection;

const std::string kSale = "C1,CL,77,4111111111111111,1205,10.00,55555,ADDR,123";
const std::string kReturn = "C3,CL,78,4111111111111111,1205,4.00";

class ExecuteTest : public ProcessingTest {
 protected:
  void SetUp() override {
    ProcessingTest::SetUp();
    testing::FixClock(2010, 6, 15);
    SetProcessors("TWL", "FENNICK");
  }

  std::unique_ptr<TMonitorTransProcess> Make(TRequest& request) {
    auto& calls = links_.log->calls;
    return std::make_unique<TMonitorTransProcess>(
        request, false, nullptr, std::make_shared<FakeFennickGeneral>("FennickCom", calls),
        std::make_shared<FakeStoreValue>(), std::make_shared<FakeKdrGeneral>("KdrCom", calls),
        std::make_shared<FakeRetail>());
  }

  // Runs a request file of these lines and gives the answer file's lines.
  std::vector<std::string> Execute(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    root_.Write("TRAN/REQ01.req", text);
    TRequest request(TRequest::kFileRequest, root_.File("TRAN/REQ01.req"), "", "", nullptr);
    auto process = Make(request);
    links_.log->calls.clear();
    process->Execute();
    EXPECT_FALSE(FileExists(root_.File("TRAN/REQ01.hld")));
    std::vector<std::string> answer;
    std::string rest = root_.Read("TRAN/REQ01.ans");
    for (auto end = rest.find("\r\n"); end != std::string::npos; end = rest.find("\r\n")) {
      if (end > 0) answer.push_back(rest.substr(0, end));
      rest.erase(0, end + 2);
    }
    return answer;
  }
};

TEST_F(ExecuteTest, EveryLineIsAnsweredInItsOrder) {
  const auto reply = Execute({kSale, kReturn});
  EXPECT_EQ(links_.log->calls, (std::vector<std::string>{"PurchaseTransaction(record|false|ref)",
                                                         "ReturnTransaction(record|false|ref)"}));
  EXPECT_EQ(reply, (std::vector<std::string>{"\"YLINK\"", "\"YLINK\""}));
  EXPECT_TRUE(Traced("~LINE~"));
}

// A stop asked while a line is at its host, in a request of many lines: the
// line is finished, and the lines after it go to no link, each answered in
// the request's own form as not sent, in the one set of words every reader
// tells it by. The same for an ask of the window's that holds the work, whose
// name the check between the lines gives to the trace.
TEST_F(ExecuteTest, AStopBetweenLinesAnswersTheLinesAfterTheOneInHandNotSent) {
  struct TAsk {
    const char* asked;
    std::function<void(TMonitorTransProcess&)> arm;
  };
  // Each asked once the first line has made its call.
  const TAsk asks[] = {
      {"Stop",
       [&](TMonitorTransProcess& process) {
         process.StopBetweenLines([&] { return !links_.log->calls.empty(); });
       }},
      {"Setup",
       [&](TMonitorTransProcess& process) {
         process.AskedBetweenLines([&]() -> const char* { return links_.log->calls.empty() ? nullptr : "Setup"; });
       }},
  };
  for (const TAsk& ask : asks) {
    SCOPED_TRACE(ask.asked);
    std::string text;
    for (const std::string& line : {kSale, kReturn, kSale}) text += line + "\r\n";
    root_.Write("TRAN/REQ01.req", text);
    TRequest request(TRequest::kFileRequest, root_.File("TRAN/REQ01.req"), "", "", nullptr);
    auto process = Make(request);
    ask.arm(*process);
    links_.log->calls.clear();
    process->Execute();
    EXPECT_EQ(links_.log->calls, (std::vector<std::string>{"PurchaseTransaction(record|false|ref)"}));
    const std::string answer = root_.Read("TRAN/REQ01.ans");
    const std::string notSent = "\"N Server stopped before sending - not sent\"\r\n";
    EXPECT_EQ(answer, "\"YLINK\"\r\n" + notSent + notSent);
    EXPECT_EQ(OutcomeOf(false, "", "Server stopped before sending - not sent"), TOutcome::NotSent);
    EXPECT_TRUE(Traced(std::string(ask.asked) + " asked: lines 2 to 3 of 3 of request file " +
                       root_.File("TRAN/REQ01.req") + " went to no host; answered not sent, to be sent again"));
    ::unlink(root_.File("TRAN/REQ01.ans").c_str());
  }
}

// The request loop's way with a drop: a batch of requests all taken within
// one pass of the settings, then each answered; in training mode, so the
// answers follow from the amounts alone. Every request gets its own whole
// answer, also the one of many lines, and no hold is left behind.
TEST_F(ExecuteTest, ABatchTakenThenAnsweredGivesEachRequestItsOwnWholeAnswer) {
  StartServer({"/T"});
  constexpr int kRequests = 40;
  constexpr int kLinesOfTheLast = 60;
  const auto saleOf = [](int cents) {
    return "C1,CLERK1," + std::to_string(1000 + cents) + ",4111111111111111,3012," + std::to_string(cents / 100) +
           "." + std::to_string(10 + cents % 90) + ",55555,1 MAIN ST,123";
  };
  const auto answerOf = [](int cents) {
    return (10 + cents % 90) % 2 == 0 ? std::string("\"YTRNING\"") : std::string("\"N Decline training transaction\"");
  };
  std::vector<std::unique_ptr<TRequest>> requests;
  std::vector<std::vector<std::string>> expected;
  for (int i = 0; i < kRequests; ++i) {
    const int lines = i + 1 == kRequests ? kLinesOfTheLast : 1;
    std::string text;
    expected.emplace_back();
    for (int k = 0; k < lines; ++k) {
      text += saleOf(i * 131 + k * 7) + "\r\n";
      expected.back().push_back(answerOf(i * 131 + k * 7));
    }
    const std::string name = "TRAN/DROP" + std::to_string(i);
    root_.Write(name + ".req", text);
    requests.push_back(
        std::make_unique<TRequest>(TRequest::kFileRequest, root_.File(name + ".req"), "", "", nullptr));
  }
  {
    const TSettingsPass pass;
    std::vector<std::unique_ptr<TMonitorTransProcess>> taken;
    for (auto& request : requests) {
      taken.push_back(Make(*request));
      ASSERT_TRUE(taken.back()->Take());
    }
    for (auto& process : taken) process->Answer();
  }
  for (int i = 0; i < kRequests; ++i) {
    const std::string name = "TRAN/DROP" + std::to_string(i);
    EXPECT_FALSE(FileExists(root_.File(name + ".hld"))) << name;
    std::string expectedText;
    for (const std::string& line : expected[i]) expectedText += line + "\r\n";
    EXPECT_EQ(root_.Read(name + ".ans"), expectedText) << name;
  }
  EXPECT_TRUE(links_.log->calls.empty());
}

// Records are kept from one request for the next: none may carry anything of
// a request before, also when more are alive at once than were kept.
TEST_F(ExecuteTest, EachRequestsRecordStartsAtItsDefaults) {
  TRequest request(TRequest::kFileRequest, root_.File("TRAN/REQ01.req"), "", "", nullptr);
  const auto dirty = [](TQVTran& tran) {
    for (const TQVTranTextField& field : TQVTran::TextFields()) tran.*field.member = field.name;
    for (const TQVTranFlagField& field : TQVTran::FlagFields()) tran.*field.member = !field.defaultValue;
    tran.REQUESTKIND = rkIP;
    tran.TRANSACTIONTYPE = ttReturn;
    tran.REQUESTFORMAT = rfXML;
  };
  for (const int alive : {1, 3, 100}) {
    std::vector<std::unique_ptr<TMonitorTransProcess>> processes;
    for (int i = 0; i < alive; ++i) {
      processes.push_back(Make(request));
      EXPECT_EQ(processes.back()->WorkingRecord(), TQVTran()) << alive << " alive, process " << i;
      if (i > 0) {
        EXPECT_NE(&processes.back()->WorkingRecord(), &processes[0]->WorkingRecord());
      }
    }
    for (auto& process : processes) dirty(process->WorkingRecord());
  }
  EXPECT_EQ(Make(request)->WorkingRecord(), TQVTran());

  // A record kept for the next request holds no byte of the card data it held.
  const std::string track = "%B4111111111111111^CARDHOLDER/TEST^30121010000000000000?";
  const TQVTran* kept = nullptr;
  {
    auto process = Make(request);
    process->WorkingRecord().TRACK = track;
    kept = &process->WorkingRecord();
  }
  auto next = Make(request);
  ASSERT_EQ(&next->WorkingRecord(), kept);  // the one kept last is the next one's
  const std::string& room = next->WorkingRecord().TRACK;
  EXPECT_EQ(std::string_view(room.data(), std::min(room.capacity(), track.size())).find_first_not_of('\0'),
            std::string_view::npos);
}

// Each line of a request starts from a record of its own: a line hands its
// link the record it hands it as a request alone, whatever the line before
// it held, found or was answered (here its link leaves every field of the
// record written), in either order. The pairs are lines whose codes carry
// few fields: voids, completions that find their pre-authorisation, forces.
TEST_F(ExecuteTest, EachLineHandsItsLinkTheRecordItHandsItAlone) {
  links_.log->leavesEveryField = true;
  const std::string xmlVoid = "<TRANSACTION><TRANSACTIONTYPE>QV_VOID</TRANSACTIONTYPE><ACCOUNT>4111111111111111"
                              "</ACCOUNT><EXPIRATION>1205</EXPIRATION><AMOUNT>5.00</AMOUNT></TRANSACTION>";
  const std::string xmlCheck = "<TRANSACTION><TRANSACTIONTYPE>ECHECK_VERIFY</TRANSACTIONTYPE><CHECKMICR>T123456789T98"
                               "7654O1001</CHECKMICR><AMOUNT>6.00</AMOUNT><CHECKTYPE>P</CHECKTYPE><CHECKENTRY>S"
                               "</CHECKENTRY><CHECKNO>1001</CHECKNO><CHECKIDTYPE>D</CHECKIDTYPE><CHECKID>1234567"
                               "</CHECKID><STATE>MN</STATE></TRANSACTION>";
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"C2,CL,77,4111111111111111,1205,10.00,AB1", "C2,CL,78,5454545454545454,1205,20.00"},
      {"CT,CL,77,4111111111111111,1205,10.00", "CT,CL,78,5454545454545454,1205,20.00,1.00"},
      {"C5,CL,77,4111111111111111,1205,10.00,AB1", kSale},
      {"QV_ADJUSTMENT,4111111111111111,1205,10.00,12.00,,N,CL", kReturn},
      {"D3,CL,77,,0.00,10.00,4111111111111111,,;4111111111111111=1205?,1234567890ABCDEF,FFFF987654321000",
       "K2,CL,,1,2,3,4.00"},
      {xmlVoid, xmlCheck},
  };
  const auto run = [&](const std::vector<std::string>& lines) {
    links_.log->records.clear();
    if (lines[0].front() != '<') {
      (void)Execute(lines);
    } else {
      std::string text = "<QVTRANSACTION>";
      for (const std::string& line : lines) text += line;
      root_.Write("TRAN/REQ01.QVR", text + "</QVTRANSACTION>");
      TRequest request(TRequest::kFileRequest, root_.File("TRAN/REQ01.QVR"), "", "", nullptr);
      Make(request)->Execute();
    }
    // Every line is valid: it reaches its link.
    EXPECT_EQ(links_.log->records.size(), lines.size())
        << root_.Read("TRAN/REQ01.ans") << root_.Read("TRAN/REQ01.QVA");
    // The answer read, as the point of sale takes it away.
    for (const char* answer : {"TRAN/REQ01.ans", "TRAN/REQ01.QVA"}) (void)::unlink(root_.File(answer).c_str());
    return links_.log->records;
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first + " / " + second);
    const std::vector<TQVTran> firstAlone = run({first});
    const std::vector<TQVTran> secondAlone = run({second});
    ASSERT_EQ(firstAlone.size() + secondAlone.size(), 2u);
    const std::vector<TQVTran> alone = {firstAlone[0], secondAlone[0]};
    EXPECT_EQ(run({first, second}), alone);
    EXPECT_EQ(run({second, first}), (std::vector<TQVTran>{alone[1], alone[0]}));
  }
}

TEST_F(ExecuteTest, AThrowingLinkDeclinesItsLineOnlyAndTheAnswerIsFinished) {
  links_.log->failing = {"ReturnTransaction"};
  const auto reply = Execute({kSale, kReturn, kSale});
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[0], "\"YLINK\"");
  // Not sent (the link sent nothing), whatever it had written before it failed.
  EXPECT_EQ(reply[1], "\"N Error processing transaction - not sent\"");
  EXPECT_EQ(reply[2], "\"YLINK\"");
  EXPECT_TRUE(Traced("E ERROR: ICVReturnTransaction- link failed"));
}

// A link that breaks off after its request went: the line is of unknown
// outcome, never a decline, and every other line is answered as it came.
TEST_F(ExecuteTest, ALinkThatBreaksOffAfterItsRequestWentLeavesItsLineOfUnknownOutcome) {
  links_.log->failingAfterSending = {"ReturnTransaction"};
  const auto reply = Execute({kSale, kReturn, kSale});
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[0], "\"YLINK\"");
  EXPECT_EQ(reply[1], "\"N Error processing transaction - sent; outcome unknown\"");
  EXPECT_EQ(OutcomeOf(false, "", reply[1]), TOutcome::Unknown);
  EXPECT_EQ(reply[2], "\"YLINK\"");
  EXPECT_TRUE(Traced("E ERROR: ICVReturnTransaction- link failed"));
}

TEST_F(ExecuteTest, ALineThatFailsValidationGetsNoResultOfTheLineBefore) {
  // An amount of nothing fails validation; the approval of the sale before
  // it must not be answered for it.
  const auto reply = Execute({kSale, "C3,CL,78,4111111111111111,1205,"});
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0], "\"YLINK\"");
  EXPECT_EQ(reply[1].rfind("\"N", 0), 0u) << reply[1];
  EXPECT_EQ(reply[1].find("LINK"), std::string::npos) << reply[1];
  EXPECT_EQ(links_.log->calls.size(), 1u);
}

TEST_F(ExecuteTest, AnIPRequestIsAnsweredOnItsConnection) {
  auto connection = std::make_shared<RecordingConnection>();
  TRequest request(TRequest::kIPRequest, "", "127.0.0.1", kSale, connection);
  Make(request)->Execute();
  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(connection->written.rfind("\"YLINK\"", 0), 0u) << connection->written;
  EXPECT_TRUE(Traced("-- New Transaction (IP) --"));
}

TEST_F(ExecuteTest, FileRequestsAreTracedExceptTheHoldLineQuery) {
  SetTransactionDir("C:\\TRAN\\");
  root_.Write("TRAN/SALE01.req", kSale + "\r\n");
  TRequest request(TRequest::kFileRequest, root_.File("TRAN/SALE01.req"), "", "", nullptr);
  Make(request)->Execute();
  EXPECT_TRUE(Traced("-- New Transaction File =  " + root_.File("TRAN/SALE01.req") + " --"));
  EXPECT_TRUE(FileExists(root_.File("TRAN/SALE01.ans")));
  EXPECT_FALSE(FileExists(root_.File("TRAN/SALE01.hld")));

  traces_.clear();
  SetMerchants({"C:\\MERCHANTA", "C:\\MERCHANTB"});
  TRequest holdLine(TRequest::kFileRequest, root_.File("TRAN/AHL^2.req"), "", "", nullptr);
  auto process = Make(holdLine);
  EXPECT_FALSE(Traced("-- New Transaction"));
  links_.log->calls.clear();
  EXPECT_EQ(process->HoldLineTotalsReview(false), 7);
  EXPECT_EQ(process->WorkingRecord().REQUESTFOLDER, "C:\\TRAN\\");
  // A file request of a folder no merchant lists: the first merchant's.
  EXPECT_EQ(process->WorkingRecord().REQUESTKIND, rkFile);
  EXPECT_EQ(process->WorkingRecord().MERCHANTID, "M1");
  EXPECT_EQ(links_.log->calls, std::vector<std::string>{"TotalsReview(record|false|ref)"});
}

TEST_F(ExecuteTest, ARequestOfNoKnownFormatIsLeftAlone) {
  root_.Write("TRAN/NOTE.txt", kSale + "\r\n");
  TRequest request(TRequest::kFileRequest, root_.File("TRAN/NOTE.txt"), "", "", nullptr);
  auto process = Make(request);
  links_.log->calls.clear();
  process->Execute();
  EXPECT_TRUE(links_.log->calls.empty());
  EXPECT_TRUE(FileExists(root_.File("TRAN/NOTE.txt")));
  EXPECT_TRUE(Traced("~LINE~"));
}

TEST_F(ExecuteTest, TheHoldLineQueryWithoutTheRetailObjectSendsNothingAndIsTraced) {
  TRequest holdLine(TRequest::kFileRequest, root_.File("TRAN/AHL^2.req"), "", "", nullptr);
  TMonitorTransProcess process(holdLine, false, nullptr, nullptr, nullptr, nullptr, nullptr);
  links_.log->calls.clear();
  EXPECT_EQ(process.HoldLineTotalsReview(false), 0);
  EXPECT_TRUE(links_.log->calls.empty());
  EXPECT_TRUE(
      Traced("E ERROR: HoldLineTotalsReview- The KdrCom Retail object is not available"));
}

TEST_F(ExecuteTest, TheHoldLineQueryIsRefusedUnderEFSNet) {
  SetProcessors("CONCORD", "FENNICK");
  TRequest holdLine(TRequest::kFileRequest, root_.File("TRAN/AHL^2.req"), "", "", nullptr);
  auto process = Make(holdLine);
  EXPECT_EQ(process->HoldLineTotalsReview(false), 0);
  EXPECT_EQ(process->WorkingRecord().RESULT_DESCRIPTION,
            "Totals Review transaction not supported by Concord EFSNet");
  EXPECT_TRUE(links_.log->calls.empty() ||
              links_.log->calls == std::vector<std::string>{"TFZWebTransaction()"});
}

}  // namespace
}  // namespace quorlen
