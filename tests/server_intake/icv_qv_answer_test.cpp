#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/intake/icv_qv_request_file.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::IntakeTest;
using testing::RecordingConnection;
using testing::RequestFolderTest;

// Plays one request round trip with no processor behind it: the connection keeps the bytes
// written, and a callback fills in the RESULT_ fields that processing would.
class AnswerTest : public IntakeTest {
 protected:
  // Reads the line as an IP request, lets `result` play the processing step,
  // answers and gives the bytes sent back on the connection.
  std::string Answer(const std::string& line, const std::function<void(TQVTran&)>& result,
                     TQVTran* answered = nullptr) {
    // A shared pointer is kept here as well as given to the request, so the written bytes can
    // still be read once the request is done.
    auto connection = std::make_shared<RecordingConnection>();
    TRequest request(TRequest::kIPRequest, "", "127.0.0.1", line, connection);
    TICVQVRequestFile format;
    EXPECT_TRUE(format.Load(request));
    TQVTran tran;
    EXPECT_TRUE(format.GetTran(0, tran));
    // The callback has to run between these two calls: GetTran clears the results of the record,
    // and the answer line is built from the record as it then stands.
    result(tran);
    format.AddTransactionResultToAnswerFile(tran);
    EXPECT_TRUE(format.Finish(request));
    EXPECT_TRUE(request.IsDone());
    // Copied after the answer was added, since that step may itself fill in the record, as it does
    // with a blank decline reason.
    if (answered != nullptr) *answered = tran;
    return connection->written;
  }
};

// Captures its codes by value, so the returned callback can sit in a case table after the caller's
// temporaries are gone.
auto Approve(const std::string& code, const std::string& avs = "", const std::string& cv = "") {
  return [=](TQVTran& t) {
    t.RESULT_SUCCESS = true;
    t.RESULT_APPROVALCODE = code;
    t.RESULT_AVSRESULTCODE = avs;
    t.RESULT_CVRESULTCODE = cv;
  };
}

const std::string kSale = "C1,CL,77,4111111111111111,1205,10.00,55555,ADDR,123";
const std::string kDebit = "QV_DEBITSALE,TRK,PIN,KSN,20.00";

// An approval is a quoted Y followed by its code, a decline a quoted N followed by code, blank and
// reason. For the card sale with code A1B2C3, AVS result Y and CVV2 result M, setting 2 gives
// YA1B2C3YM, setting 1 gives YA1B2C3Y, and 0 or the unknown 7 gives YA1B2C3.
TEST_F(AnswerTest, AnswerLinesForEveryVariant) {
  struct Case {
    const char* name;
    const char* avsSupport;
    std::string line;
    std::function<void(TQVTran&)> result;
    std::string reply;  // without the CR LF, CR LF and EOT that end every reply
  } cases[] = {
      {"approved", "0", kSale, Approve("A1B2C3", "Y", "M"), "\"YA1B2C3\""},
      {"approved with AVS", "1", kSale, Approve("A1B2C3", "Y", "M"), "\"YA1B2C3Y\""},
      {"approved with AVS and CVV2", "2", kSale, Approve("A1B2C3", "Y", "M"), "\"YA1B2C3YM\""},
      {"CVV2 result P is not shown", "2", kSale, Approve("A1B2C3", "Y", "P"), "\"YA1B2C3Y\""},
      {"unknown AVS setting", "7", kSale, Approve("A1B2C3", "Y", "M"), "\"YA1B2C3\""},
      {"debit shows no AVS", "2", kDebit, Approve("A1B2C3", "Y", "M"), "\"YA1B2C3\""},
      {"check shows no AVS", "2", "QV_CHECK,P,1.00", Approve("C1", "Y", "M"), "\"YC1\""},
      {"declined", "2", kSale,
       [](TQVTran& t) {
         // RESULT_SUCCESS is left alone: GetTran has set it to false, so the answer starts with N.
         t.RESULT_APPROVALCODE = "05";
         t.RESULT_DESCRIPTION = "Declined";
       },
       "\"N05 Declined\""},
      {"declined without a reason", "0", kSale, [](TQVTran&) {}, "\"N Error Processing Transaction\""},
      {"gift approved answers its balance", "2", "GCREDEEM,6000,,5.00",
       [](TQVTran& t) {
         t.RESULT_SUCCESS = true;
         t.RESULT_APPROVALCODE = "0000";
         // An approved gift line shows the balance in place of the approval code, so the 0000
         // above appears nowhere in the reply.
         t.RESULT_BALANCE = "20.00";
       },
       "\"Y20.00\""},
      {"gift declined", "2", "GCREDEEM,6000,,5.00",
       [](TQVTran& t) {
         t.RESULT_APPROVALCODE = "0005";
         t.RESULT_DESCRIPTION = "Insufficient funds";
       },
       "\"N0005 Insufficient funds\""},
      {"report with its text", "0", "QV_REPORT,DETAIL",
       [](TQVTran& t) {
         t.RESULT_SUCCESS = true;
         t.RESULT_APPROVALCODE = "OK";
         t.RESULT_REPORT = "line 1\r\nline 2";
       },
       "\"YOK\"\r\nline 1\r\nline 2"},
      {"report without text", "0", "QV_REPORT,DETAIL", Approve("OK"), "\"YOK\""},
      {"totals review with its host line", "0", "QV_TOT_REV,M1",
       [](TQVTran& t) {
         t.RESULT_SUCCESS = true;
         t.RESULT_APPROVALCODE = "OK";
         // The host's line follows on a line of its own and keeps its own quotes and commas.
         t.RESULT_ADMINLINE = "\"1\",\"10.00\"";
       },
       "\"YOK\"\r\n\"1\",\"10.00\""},
      {"unrecognized code", "0", "XX,1", [](TQVTran&) {},
       "\"N Unrecognized transaction file format\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetServerSetting("SETUP", "AVSCVV2_SUPPORT", c.avsSupport);
    EXPECT_EQ(Answer(c.line, c.result), c.reply + "\r\n\r\n\x04");
  }
}

// A host's text never makes one answer two, ends a quoted field early or
// carries a byte that a reader cannot take; each such byte is replaced by one.
TEST_F(AnswerTest, HostTextsCannotChangeTheAnswersShape) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string line;
    std::function<void(TQVTran&)> result;
    std::string reply;
  } cases[] = {
      {"decline text with a line break and a forged answer", kSale,
       [](TQVTran& t) {
         t.RESULT_APPROVALCODE = "05";
         // Traced: CR and LF each become a blank and each double quote an apostrophe, so the
         // forged second answer stays inside the one quoted field.
         t.RESULT_DESCRIPTION = "Declined\r\n\"Y999999\"";
       },
       "\"N05 Declined  'Y999999'\""},
      {"commas, TAB, NUL and EOT; an accented letter stays", kSale,
       [](TQVTran& t) {
         t.RESULT_APPROVALCODE = "0\t5";
         // The s suffix keeps the literal's full length; as a plain C string it would end at the
         // NUL. The comma turns into a semicolon, and NUL and EOT into a blank each, which with
         // the blank already there makes three before the last word.
         t.RESULT_DESCRIPTION = "Call, ref\x00\x04 caf\xE9"s;
       },
       "\"N0 5 Call; ref   caf\xE9\""},
      {"an accented decline in UTF-8, whole", kSale,
       [](TQVTran& t) {
         t.RESULT_APPROVALCODE = "05";
         t.RESULT_DESCRIPTION = "REFUS\xC3\x89";
       },
       "\"N05 REFUS\xC3\x89\""},
      {"approval and AVS codes", kSale, Approve("A1\"B2\n", "\r", ","), "\"YA1'B2  ;\""},
      {"gift balance", "GCREDEEM,6000,,5.00",
       [](TQVTran& t) {
         t.RESULT_SUCCESS = true;
         t.RESULT_BALANCE = "20.00\r\n\"Y";
       },
       "\"Y20.00  'Y\""},
      {"report lines keep their breaks, nothing else", "QV_REPORT,DETAIL",
       [](TQVTran& t) {
         t.RESULT_SUCCESS = true;
         t.RESULT_APPROVALCODE = "OK";
         // The literal is split after \0 because \02 would be read as one octal escape. A lone LF
         // comes out as CR LF, while the TAB and the NUL become blanks.
         t.RESULT_REPORT = "line\t1\nline\0" "2\r\n"s;
       },
       "\"YOK\"\r\nline 1\r\nline 2\r\n"},
      {"totals line stays one line", "QV_TOT_REV,M1",
       [](TQVTran& t) {
         t.RESULT_SUCCESS = true;
         t.RESULT_APPROVALCODE = "OK";
         t.RESULT_ADMINLINE = "\"1\r\n\",\"10.00\"";
       },
       "\"YOK\"\r\n\"1  \",\"10.00\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With setting 2 the AVS and CVV2 codes reach the answer too, so their bytes are put to the
    // test as well.
    SetServerSetting("SETUP", "AVSCVV2_SUPPORT", "2");
    EXPECT_EQ(Answer(c.line, c.result), c.reply + "\r\n\r\n\x04");
  }
}

// A reason of blanks alone counts as empty, and the replacement text must be in the record itself,
// not just in the answer line.
TEST_F(AnswerTest, EmptyReasonOfADeclineIsFilledIn) {
  TQVTran tran;
  Answer(kSale, [](TQVTran& t) { t.RESULT_DESCRIPTION = "  "; }, &tran);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "Error Processing Transaction");
}

TEST_F(AnswerTest, IcverifyLineIsEchoedWithoutCardDataWhenAsked) {
  SetServerSetting("SETUP", "CCANSWERFILEFORMAT", "2");
  // The fourth field after the code holds the expiration with the track run on behind it. The echo
  // keeps 1205 and drops the rest, empties the CV field and leaves the last four digits of the
  // account.
  const std::string swiped = "C1,CL,77,4111111111111111,1205%B4111111111111111^DOE/J^1205101?,10.00,55555,ADDR,123";
  EXPECT_EQ(Answer(swiped, Approve("A1")),
            "C1,CL,77,XXXXXXXXXXXX1111,1205,10.00,55555,ADDR,\r\n\"YA1\"\r\n\r\n\x04");
  // In a debit line the track and the PIN block are emptied, but their commas stay, so the later
  // fields keep their places.
  EXPECT_EQ(Answer("D1,CL,77,X,0.00,20.00,4111111111111111,X,;4111=1205?,PINBLOCK,KSN", Approve("A1")),
            "D1,CL,77,X,0.00,20.00,XXXXXXXXXXXX1111,X,,,KSN\r\n\"YA1\"\r\n\r\n\x04");
  // Nothing to hide: the line as it came.
  EXPECT_EQ(Answer("ST,x ,y", Approve("A1")), "ST,x ,y\r\n\"YA1\"\r\n\r\n\x04");
  // Quoted lines are echoed field by field.
  EXPECT_EQ(Answer("C1,\"CL\",77,4111111111111111,1205,1.00", Approve("A1")),
            "\"C1\",\"CL\",\"77\",\"XXXXXXXXXXXX1111\",\"1205\",\"1.00\"\r\n\"YA1\"\r\n\r\n\x04");
  // Only ICVerify lines are echoed.
  EXPECT_EQ(Answer("QV_SALE,,1.00", Approve("A1")), "\"YA1\"\r\n\r\n\x04");
  // The bare Y is the gift rule at work: the approval code A1 is not shown, and no balance was
  // set.
  EXPECT_EQ(Answer("GCREDEEM,6000,,1.00", Approve("A1")), "\"Y\"\r\n\r\n\x04");
  // The traces of all the requests above are searched, so the card number and PIN block must be
  // hidden there as well as in the echo.
  for (const std::string& line : traces_) {
    EXPECT_EQ(line.find("4111111111111111"), std::string::npos) << line;
    EXPECT_EQ(line.find("PINBLOCK"), std::string::npos) << line;
  }
}

// A line whose reader raises, whatever the line holds.
class UnreadableLines : public TICVQVRequestFile {
 public:
  // GetTran is expected to turn this exception into a false return, leaving an error answer ready
  // for Finish.
  std::string DebugTestTransaction(int) override { throw std::runtime_error("field cannot be read"); }
};

using UnreadableLineTest = RequestFolderTest;

// A line that cannot be read is not processed, but it is answered, so it is
// audited as every answered transaction is: once, with its declined result
// and where the request came from. Nothing of the record's earlier line shows.
TEST_F(UnreadableLineTest, IsAnsweredDeclinedAndAudited) {
  Write("u.req", "C1,CL,78,5500000000000004,1205,20.00\r\n");
  TRequest fileRequest(TRequest::kFileRequest, InFolder("u.req"), "", "", nullptr);
  auto ipRequest = IPRequest("C1,CL,78,5500000000000004,1205,20.00");
  // The file request goes first, which fixes the order of the two audit entries compared below.
  for (TRequest* request : {&fileRequest, ipRequest.get()}) {
    UnreadableLines format;
    ASSERT_TRUE(format.Load(*request));
    TQVTran tran;  // as an earlier line of the request left it
    tran.TRANSACTIONTYPE = ttPurchase;
    tran.ACCOUNT = "4111111111111111";
    tran.AMOUNT = "10.00";
    EXPECT_FALSE(format.GetTran(0, tran));
    EXPECT_TRUE(format.Finish(*request));
  }
  // The answer file holds the line and its CR LF alone, whereas the connection's reply is checked
  // by its beginning, because more bytes may follow there.
  EXPECT_EQ(ReadFile("u.ans"), "\"N Error reading transaction request\"\r\n");
  EXPECT_EQ(Reply().rfind("\"N Error reading transaction request\"\r\n", 0), 0u) << Reply();

  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u);
  // The last three strings of an entry: transaction type, reason and source. The type is Unknown
  // although the record held a purchase. The source is the request file's path without its
  // extension, or the client's address.
  const std::vector<std::vector<std::string>> expected = {
      {"Unknown", "Error reading transaction request", JoinPath(Folder(), "u")},
      {"Unknown", "Error reading transaction request", "10.1.2.3"},
  };
  for (std::size_t i = 0; i < audit.size(); ++i) {
    EXPECT_EQ(audit[i].eventId, 9u);
    EXPECT_EQ(audit[i].strings[0], "N/A");
    ASSERT_EQ(audit[i].strings.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(audit[i].strings.begin() + 2, audit[i].strings.end()), expected[i]);
  }
}

}  // namespace
}  // namespace quorlen
