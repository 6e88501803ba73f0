/*
 * Drives request files and connection requests through the intake code with a stubbed approval
 * step, then checks what is left behind: answers, hold files, audit entries and traces. A test
 * usually writes a request into the fixture's folder, builds a TRequest for it and runs
 * StubProcessing, whose results the format under test turns into answer lines. The fixture's
 * folder, its audit entries and traces_ are shared by the steps within a test, so a test that
 * repeats a request clears them or removes the files in between. Later tests cover the queue's
 * time order and calls made directly on TQVTranFile.
 */
#include "server/intake/qv_tran_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "common/base/text_helpers.h"
#include "platform/system_root.h"
#include "server/intake/transact_file_queue.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RecordingConnection;
using testing::RequestFolderTest;

// Stands in for the request-processing step: approves card and gift lines of
// an amount below 50.00 and declines the rest, in the calling order that
// every format relies on.
class StubProcessing {
 public:
  // Optional hook, called with the transaction's index before any result is set. It lets a test
  // look at the folder while the request is still being processed.
  std::function<void(int index)> onTransaction;

  // Results are written into tran by reference, and the return value is that of
  // ProcessInCallingOrder, so false means the request was not carried through. Transactions of
  // type ttNone get no result here; their error text comes from the format itself.
  bool Execute(TRequest& request) {
    return ProcessInCallingOrder(request, [this](int i, TQVTran& tran) {
      if (onTransaction) onTransaction(i);
      if (tran.TRANSACTIONTYPE != ttNone) {
        int64_t cents = 0;
        // An amount that does not parse is declined too. 10.00 gives 1000 cents and is approved,
        // while exactly 50.00 gives 5000 and is declined.
        const bool approve = ParseAmountToCents(tran.AMOUNT, cents) && cents < 5000;
        tran.RESULT_SUCCESS = approve;
        // The code carries the index within the request, which restarts at 0 for each request. The
        // expected texts below, such as AP0, depend on this.
        tran.RESULT_APPROVALCODE = approve ? "AP" + std::to_string(i) : "05";
        tran.RESULT_DESCRIPTION = approve ? "Approved" : "Declined";
        // Set for declined gift lines as well. In the first test the approved gift line is
        // answered with this balance, Y75.00, and not with its approval code.
        if (tran.IsGift()) tran.RESULT_BALANCE = "75.00";
      }
    });
  }
};

using RequestFileProtocolTest = RequestFolderTest;

TEST_F(RequestFileProtocolTest, RequestIsHeldAnsweredAndReplacedByItsAnswer) {
  // Six lines give four transactions: the empty line and the line of spaces are skipped without
  // using up an index, and the last line counts although it has no line ending. XX,1 matches no
  // known format but still gets an answer.
  const std::string text =
      "C1,CL,77,4111111111111111,1205,10.00\r\n"
      "\r\n"
      "   \r\n"
      "C1,CL,78,4111111111111111,1205,90.00\r\n"
      "GCREDEEM,6000123412341234,,5.00\r\n"
      "XX,1";
  SetServerSetting("SETUP", "CCANSWERFILEFORMAT", "2");  // ICVerify lines are echoed
  Write("a.req", text);
  // Leftovers under both names check that old content is replaced and not appended to or taken for
  // the current request.
  Write("a.ans", "an answer of an earlier request\r\n");
  Write("a.hld", "a stale hold file");

  std::string held;
  StubProcessing processing;
  // The hold file is gone once Execute returns, so its content has to be copied during processing.
  // The first transaction is early enough to show that a.req has already been moved away by then.
  processing.onTransaction = [&](int index) {
    if (index != 0) return;
    EXPECT_FALSE(Exists("a.req"));
    held = ReadFile("a.hld");
  };
  TRequest request(TRequest::kFileRequest, InFolder("a.req"), "", "", nullptr);
  ASSERT_TRUE(processing.Execute(request));

  // The hold file was overwritten at once with the request encrypted.
  EXPECT_EQ(HeldRequest(held), text);
  EXPECT_FALSE(Exists("a.req"));
  EXPECT_FALSE(Exists("a.hld"));
  EXPECT_FALSE(Exists("a.qvh"));
  // Echoed lines keep only the last four digits of the card number, whereas the audit entries
  // below keep the first six and the last four.
  EXPECT_EQ(ReadFile("a.ans"),
            "C1,CL,77,XXXXXXXXXXXX1111,1205,10.00\r\n"
            "\"YAP0\"\r\n"
            "C1,CL,78,XXXXXXXXXXXX1111,1205,90.00\r\n"
            "\"N05 Declined\"\r\n"
            "\"Y75.00\"\r\n"
            "\"N Unrecognized transaction file format\"\r\n");

  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 4u);
  // The audit location is the request's path without its extension.
  const std::string location = Folder() + "/a";
  const std::vector<std::vector<std::string>> expected = {
      {"Purchase", "Approved (411111XXXXXX1111 - 10.00 - AP0)", location},
      {"Purchase", "Declined (411111XXXXXX1111 - 90.00)", location},
      {"Gift Purchase", "Approved", location},
      {"Unknown", "Unrecognized transaction file format", location},
  };
  // The first two strings of an entry are not compared. The size check must come first, since the
  // slice from begin() + 2 is only valid on an entry that has them.
  for (std::size_t i = 0; i < audit.size(); ++i) {
    EXPECT_EQ(audit[i].eventId, 9u);
    ASSERT_EQ(audit[i].strings.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(audit[i].strings.begin() + 2, audit[i].strings.end()), expected[i]);
  }
  EXPECT_TRUE(Traced("Loading Req file " + InFolder("a.hld")));
  EXPECT_TRUE(Traced("Deleting Hld file " + InFolder("a.hld")));
  EXPECT_TRUE(Traced("AnswerFile = C1,CL,77,XXXXXXXXXXXX1111,1205,10.00"));
  for (const std::string& line : traces_) EXPECT_EQ(line.find("4111111111111111"), std::string::npos) << line;
}

// Each file format traces its steps under its own names, and an answer that
// cannot be put in place is traced as such, its temporary file left behind.
TEST_F(RequestFileProtocolTest, EachFormatTracesItsFileStepsUnderItsOwnNames) {
  // A fixed-width record: fields are found by column, so each replacement has the same length as
  // the blanks it overwrites and the record stays 256 characters long.
  std::string record(256, ' ');
  record.replace(60, 2, "01");
  record.replace(63, 5, "10.00");
  struct Case {
    const char* request;
    std::string text;
    const char* hold;
    const char* answer;
    std::vector<std::string> traces;  // the error flag first: "E " or "  "
    const char* failedRename;
  } cases[] = {
      {"t.req", "QV_SALE,,1.00", "t.hld", "t.ans",
       {"  Loading Req file @t.hld", "  Parsing Req file t", "  Creating Ans file @t.ans",
        "E AnswerFile = \"YAP0\"", "  Deleting Hld file @t.hld"},
       "E ERROR: RenameTempToAns- Error creating file: @t.ans"},
      {"t.qvr",
       "<QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><AMOUNT>1.00</AMOUNT>"
       "</TRANSACTION></QVTRANSACTION>",
       "t.QVHLD", "t.QVA",
       {"  Loading QVR file @t.QVHLD", "  Parsing QVR file t", "  Creating QVA file @t.QVA",
        "  Deleting Hld file @t.QVHLD"},
       "E ERROR: RenameTempToAns- Error creating file: @t.QVA"},
      {"t.inp", record, "t.pro", "t.out",
       {"  Loading Input file @t.pro", "  Creating Out file @t.out", "  Deleting Pro file @t.Pro"},
       "E ERROR: RenameTmpToOut- Error creating file: @t.out"},
  };
  // Puts the fixture folder's path in place of the @ mark, so "Creating Ans file @t.ans" names the
  // full path. A trace without the mark is returned unchanged.
  const auto expand = [this](const std::string& trace) {
    const std::size_t at = trace.find('@');
    return at == std::string::npos ? trace : trace.substr(0, at) + InFolder(trace.substr(at + 1));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    for (const bool answerBlocked : {false, true}) {
      // Both passes use the same file names, so traces of the first pass must not satisfy the
      // checks of the second. The request is written again because processing consumed it.
      traces_.clear();
      Write(c.request, c.text);
      // A folder in the answer's place: the rename into place fails.
      if (answerBlocked) {
        // Creating the child x makes the answer's own name a directory, and a file cannot be
        // renamed over a directory.
        ASSERT_TRUE(ForceDirectories(InFolder(std::string(c.answer) + "/x")));
      }
      TRequest request(TRequest::kFileRequest, InFolder(c.request), "", "", nullptr);
      // Execute succeeds and the hold file goes away even when the final rename fails; only the
      // trace and the leftover file tell the two passes apart.
      ASSERT_TRUE(StubProcessing().Execute(request));
      EXPECT_FALSE(Exists(c.hold));
      if (!answerBlocked) {
        for (const std::string& trace : c.traces) EXPECT_TRUE(Traced(expand(trace))) << trace;
        EXPECT_FALSE(Exists("t.qvh"));
        EXPECT_TRUE(Exists(c.answer));
        std::filesystem::remove(InFolder(c.answer));
      } else {
        EXPECT_TRUE(Traced(expand(c.failedRename))) << c.failedRename;
        // The whole answer waits under its ready name for the next start.
        const std::string ready = "." + std::string(c.answer) + ".qvh";
        EXPECT_TRUE(Exists(ready));
        EXPECT_FALSE(Exists("t.qvh"));
        // The blocking directory still contains x, so it needs remove_all, where a plain remove
        // would fail.
        std::filesystem::remove_all(InFolder(c.answer));
        std::filesystem::remove(InFolder(ready));
      }
    }
  }
}

// A request with only blank lines still gets one error answer, so the sender is not left waiting.
// The answer keeps the base name B but takes a lower-case extension.
TEST_F(RequestFileProtocolTest, UpperCaseExtensionAndEmptyRequest) {
  Write("B.REQ", "\r\n \r\n");
  TRequest request(TRequest::kFileRequest, InFolder("B.REQ"), "", "", nullptr);
  ASSERT_TRUE(StubProcessing().Execute(request));
  EXPECT_FALSE(Exists("B.REQ"));
  EXPECT_EQ(ReadFile("B.ans"), "\"N Unrecognized transaction file format\"\r\n");
}

TEST_F(RequestFileProtocolTest, RequestThatIsGoneIsNotAnswered) {
  // The folder must exist, otherwise the missing answer would prove nothing.
  ASSERT_TRUE(ForceDirectories(Folder()));
  TRequest request(TRequest::kFileRequest, InFolder("gone.req"), "", "", nullptr);
  EXPECT_FALSE(StubProcessing().Execute(request));
  EXPECT_FALSE(Exists("gone.ans"));
  EXPECT_FALSE(Exists("gone.qvh"));
}

TEST_F(RequestFileProtocolTest, IPRequestIsAnsweredOnItsConnection) {
  auto connection = std::make_shared<RecordingConnection>();
  TRequest request(TRequest::kIPRequest, "", "192.168.1.20", "QV_SALE,,12.00,,,,,,4111111111111111,1205",
                   connection);
  ASSERT_TRUE(StubProcessing().Execute(request));
  // The answer line is followed by an empty line and the byte 0x04. Comparing the whole text also
  // shows that it was sent once.
  EXPECT_EQ(connection->written, "\"YAP0\"\r\n\r\n\x04");
  EXPECT_TRUE(request.IsDone());
  const auto audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].strings.back(), "192.168.1.20");
  EXPECT_FALSE(FileExists(JoinPath(Folder(), "qviptemp.ans")));
}

// Of the three lines only the declined card line is kept: the first is approved at 10.00, and the
// declined gift line is left out.
TEST_F(RequestFileProtocolTest, DeclinedLinesOfTheOfflineRequestAreKeptEncrypted) {
  const std::string declinedLine = "C1,CL,1,4111111111111111,1205,99.00";
  Write("Offline.req", "C1,CL,1,4111111111111111,1205,10.00\r\n" + declinedLine +
                           "\r\nGCREDEEM,6000123412341234,,99.00\r\n");
  TRequest request(TRequest::kFileRequest, InFolder("Offline.req"), "", "", nullptr);
  ASSERT_TRUE(StubProcessing().Execute(request));
  const std::string err = ReadFile("Offline.err");
  EXPECT_EQ(err.find("4111"), std::string::npos);
  ASSERT_GE(err.size(), 2u);
  ASSERT_EQ(err.substr(err.size() - 2), "\r\n");
  // The line ending is written outside the encrypted text, so it must be cut off before
  // decrypting.
  const std::string stored = err.substr(0, err.size() - 2);
  EXPECT_EQ(stored.find("\r\n"), std::string::npos);  // one line: the gift decline writes nothing
  EXPECT_EQ(TQVEncrypt().DecryptString(stored), declinedLine);
}

// One tick of the request loop: every request of every folder and of the IP
// queue, oldest first, each answered once.
TEST_F(RequestFileProtocolTest, QueuedRequestsAreAnsweredOnceInTimeOrder) {
  const std::string other = root_.File("Quorlen/Store2");
  ASSERT_TRUE(ForceDirectories(other));
  Write("late.req", "QV_SALE,,1.00");
  ASSERT_TRUE(WriteFileAtomic(JoinPath(other, "early.REQ"), "QV_SALE,,2.00"));
  // Sets access and modification time to the same second. The lambda returns nothing because
  // ASSERT_EQ needs a void function, and a failure leaves only the lambda.
  const auto stamp = [](const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  // late.req is written first and its folder is listed first, yet it is stamped ten seconds later.
  // Only sorting by file time puts 2.00 before 1.00.
  stamp(InFolder("late.req"), 1700000010);
  stamp(JoinPath(other, "early.REQ"), 1700000000);
  TIPRequestQueue ipQueue;
  auto connection = std::make_shared<RecordingConnection>();
  ipQueue.Add(std::make_shared<TRequest>(TRequest::kIPRequest, "", "127.0.0.1", "QV_SALE,,3.00", connection));

  TTransactFileQueue queue(ipQueue);
  queue.Refresh(MakeFolderList({Folder(), other}));
  std::vector<std::string> amounts;
  std::string name;
  bool isQuery = false;
  TRequestPtr request;
  while (queue.Next(name, isQuery, request)) {
    EXPECT_FALSE(isQuery);
    ASSERT_TRUE(StubProcessing().Execute(*request));
  }
  // String 3 of an entry is the result text. These requests carry no card number, so the part
  // before the amount is empty.
  for (const TEventLogEntry& entry : AuditEntries()) amounts.push_back(entry.strings[3]);
  // The IP request arrived now, after both files were written.
  EXPECT_EQ(amounts, (std::vector<std::string>{"Approved ( - 2.00 - AP0)", "Approved ( - 1.00 - AP0)",
                                               "Approved ( - 3.00 - AP0)"}));
  EXPECT_EQ(ReadFile("late.ans"), "\"YAP0\"\r\n");
  EXPECT_TRUE(FileExists(JoinPath(other, "early.ans")));
  EXPECT_EQ(connection->written, "\"YAP0\"\r\n\r\n\x04");

  queue.Refresh(MakeFolderList({Folder(), other}));  // answered requests are not found again
  EXPECT_EQ(queue.Count(), 0u);
}

// Only the text after the last dot of the file name counts, in any letter case. A dot in a folder
// name is ignored, so /t.req/a has no format, and a backslash separates folders as well.
TEST_F(RequestFileProtocolTest, FormatIsChosenByTheExtensionOfTheFileName) {
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"/t/a.req", fkICVQV},        {"/t/a.REQ", fkICVQV},        {"C:\\t\\a.Req", fkICVQV},
      {"/t/a.qvr", fkXML},          {"/t/a.QvR", fkXML},          {"/t/a.inp", fkPCCharge},
      {"/t/a.qvxmlreq", fkReportQuery}, {"/t/a.qvr.bak", fkNone}, {"/t.req/a", fkNone},
      {"/t.qvr/a.req", fkICVQV},    {"a", fkNone},                {"/t/a.", fkNone},
  };
  for (const Case& c : cases) EXPECT_EQ(TQVTranFile::GetFileKind(c.name), c.kind) << c.name;
  EXPECT_EQ(TQVTranFile::GetExtension("/x.y/name.qvXmlReq"), "QVXMLREQ");
}

TEST_F(RequestFileProtocolTest, FileOfNoFormatStaysAndQueryGoesToItsReader) {
  Write("r.QVXMLREQ", "REPORTDETAIL");
  Write("x.txt", "C1");
  // Repeated passes stand for a file that is met again and again: it is refused each time, stays
  // unchanged and leaves no trace line.
  for (int pass = 0; pass < 3; ++pass) {
    TRequest other(TRequest::kFileRequest, InFolder("x.txt"), "", "", nullptr);
    EXPECT_FALSE(StubProcessing().Execute(other));
  }
  EXPECT_EQ(ReadFile("x.txt"), "C1");
  TQVTranFile file;
  TRequest query(TRequest::kFileRequest, InFolder("r.QVXMLREQ"), "", "", nullptr);
  ASSERT_TRUE(file.Load(query));
  TQVTran tran;
  ASSERT_TRUE(file.GetTran(0, tran));
  EXPECT_EQ(tran.TRANSACTIONTYPE, ttReportDetailQuery);
  // Clear drops the loaded query but leaves its hold file in place, still with the original text.
  file.Clear();
  EXPECT_EQ(ReadFile("r.QVXMLHLD"), "REPORTDETAIL");
  for (const std::string& line : traces_) EXPECT_EQ(line.find("x.txt"), std::string::npos) << line;
  EXPECT_TRUE(AuditEntries().empty());
}

// Load is never called, so the facade has no format: the .req path passed to Finish does not make
// it choose one.
TEST_F(RequestFileProtocolTest, FacadeWithoutAFormatAnswersNothing) {
  TQVTranFile file;
  TQVTran tran;
  TRequest request(TRequest::kFileRequest, "/nowhere/a.req", "", "", nullptr);
  EXPECT_EQ(file.Count(), 0);
  EXPECT_FALSE(file.GetTran(0, tran));
  EXPECT_FALSE(file.Finish(request));
}

}  // namespace
}  // namespace quorlen
