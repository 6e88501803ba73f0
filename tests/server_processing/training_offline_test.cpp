// Training mode answers by the last digit of the amount; offline mode keeps
// the request lines it approves, encrypted, and declines what it cannot keep.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "server/processing/monitor_trans_process.h"
#include "server/processing/offline_approvals.h"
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

  // Processes one line as read from a request file of the given name below
  // the installation folder; gives the record each link call was handed.
  std::vector<TQVTran> ProcessLine(const TQVTran& line, bool offline, const std::string& file = "TRAN/SALE01.req") {
    RecordingConcord store(links_.log);
    TRequest request(TRequest::kFileRequest, root_.File("Quorlen/" + file), "", "", nullptr);
    auto& calls = links_.log->calls;
    TMonitorTransProcess process(request, offline, &store,
                                 std::make_shared<FakeFennickGeneral>("FennickCom", calls),
                                 std::make_shared<FakeStoreValue>(), std::make_shared<FakeKdrGeneral>("KdrCom", calls),
                                 std::make_shared<FakeRetail>());
    TQVTran& tran = process.WorkingRecord();
    tran = line;
    links_.log->records.clear();
    process.ProcessTransaction();
    answered_ = tran;
    return links_.log->records;
  }

  static TQVTran Line(int code, const std::string& amount, const std::string& receipt, const std::string& approval = "",
                      const std::string& item = "") {
    TQVTran tran;
    tran.TRANSACTIONTYPE = code;
    tran.ACCOUNT = "4111111111111111";
    tran.AMOUNT = amount;
    tran.RECEIPT = receipt;
    tran.ORIGINALAPPROVAL = approval;
    tran.ITEMNO = item;
    tran.REQUESTLINE = "C1,CL," + receipt + ",4111111111111111,1205," + amount;
    return tran;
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
  // A void, with what its line names, as the reader gives it.
  TQVTran voidLine = Line(ttVoidSale, "10.00", "78", "OK1234");
  voidLine.REQUESTLINE = "C2,CL,78,4111111111111111,1205,10.00,OK1234";
  ProcessLine(voidLine, true);
  EXPECT_EQ(answered_.RESULT_APPROVALCODE, "OFFLIN");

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

// Offline mode approves only what its replay can carry out: a kind the
// store's processor does not take, or a follow-up that names nothing its
// original is found by, is refused at once and kept nowhere.
TEST_F(ModeTest, OfflineRefusesWhatItsReplayCouldNotCarryOut) {
  struct Case {
    const char* processor;
    TQVTran line;
    const char* refusal;  // empty: approved OFFLIN
  } cases[] = {
      {"CONCORD", Line(ttAdjustment, "10.00", "", "", "12"),
       "Adjustment transaction not supported by Concord EFSNet.  Not approved offline."},
      {"CONCORD", Line(ttCheckVerification, "10.00", ""),
       "DL Check verification format not supported by Concord EFSNet.  Not approved offline."},
      {"TWL", Line(ttAdjustment, "10.00", ""),
       "Adjustment - Unable to locate the original sale: the request names neither its item number nor its "
       "receipt.  Not approved offline."},
      {"TWL", Line(ttAdjustment, "10.00", "", "", "12"), ""},
      {"TWL", Line(ttAdjustment, "10.00", "R9"), ""},
      {"TWL", Line(ttVoidSale, "10.00", ""),
       "Void Sale - Unable to locate the original sale: the request names neither its item number, its receipt nor "
       "its approval code.  Not approved offline."},
      {"TWL", Line(ttVoidReturn, "10.00", ""),
       "Void Return - Unable to locate the original return: the request names neither its item number, its receipt "
       "nor its approval code.  Not approved offline."},
      {"TWL", Line(ttVoidSale, "10.00", "R9"), ""},
      {"CONCORD", Line(ttVoidSale, "10.00", "", "", "T77"), ""},
      {"TWL", Line(ttForce, "10.00", "R9", "123456"), ""},
      // A completion naming the offline approval of a pre-authorisation that
      // no spell took.
      {"TWL", Line(ttForce, "10.00", "R9", "OFFLIN"),
       "Force - Unable to locate the original Pre-Auth approved offline (OFFLIN): no Pre-Auth taken offline "
       "with this card and receipt.  Not approved offline."},
      {"CONCORD", Line(ttForce, "10.00", "R9", "OFFLIN"),
       "Force - Unable to locate the original Pre-Auth approved offline (OFFLIN): no Pre-Auth taken offline "
       "with this card and receipt.  Not approved offline."},
      {"TWL", Line(ttPurchase, "10.00", ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.processor) + " " + std::to_string(c.line.TRANSACTIONTYPE) + " " + c.line.ITEMNO +
                 "/" + c.line.RECEIPT + "/" + c.line.ORIGINALAPPROVAL);
    SetProcessors(c.processor, c.processor);
    ::unlink(OfflineRequestFilePath().c_str());
    EXPECT_TRUE(ProcessLine(c.line, true).empty());
    const std::string refusal = c.refusal;
    EXPECT_EQ(answered_.RESULT_SUCCESS, refusal.empty());
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, refusal.empty() ? "OFFLIN" : "0QV");
    if (!refusal.empty()) {
      EXPECT_EQ(answered_.RESULT_DESCRIPTION, refusal);
    }
    EXPECT_EQ(FileExists(OfflineRequestFilePath()), refusal.empty());
  }
}

// A pre-authorisation taken offline and its completion naming "OFFLIN": the
// completion is approved offline only while its pre-authorisation is kept;
// sent before the pre-authorisation's replay it is refused; the replay keeps
// the approval the pre-authorisation got, and the completion reaches the
// link naming that approval, in the replay or online after it, on each
// processor.
TEST_F(ModeTest, ACompletionOfAnOfflinePreAuthNamesTheApprovalItsReplayGot) {
  for (const char* processor : {"TWL", "CONCORD"}) {
    SCOPED_TRACE(processor);
    SetProcessors(processor, processor);
    ::unlink(OfflineApprovalsPath().c_str());
    const TQVTran preAuth = Line(ttPreAuth, "51.03", std::string("R") + processor);
    const TQVTran completion = Line(ttForce, "51.03", std::string("R") + processor, "OFFLIN");
    EXPECT_TRUE(ProcessLine(preAuth, true).empty());
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, "OFFLIN");
    EXPECT_TRUE(ProcessLine(completion, true).empty());
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, "OFFLIN");
    // Online before the replay: the pre-authorisation has not reached the host.
    EXPECT_TRUE(ProcessLine(completion, false).empty());
    EXPECT_FALSE(answered_.RESULT_SUCCESS);
    EXPECT_EQ(answered_.RESULT_DESCRIPTION,
              "Force - The original Pre-Auth was approved offline (OFFLIN) and has not been sent to the processor "
              "yet.  Send it again once the pending Offline transactions have been processed.");
    // The replay: the pre-authorisation approved "LINK", then its completion.
    EXPECT_EQ(ProcessLine(preAuth, false, "LocalTran/offline.req").size(), 1u);
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, "LINK");
    std::vector<TQVTran> handed = ProcessLine(completion, false, "LocalTran/offline.req");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "LINK  ");
    EXPECT_TRUE(answered_.RESULT_SUCCESS);
    // Sent again online after the replay: the same pre-authorisation, now completed.
    handed = ProcessLine(completion, false);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "LINK  ");
    // The record holds no card number in clear.
    std::string stored;
    ASSERT_TRUE(ReadWholeFile(OfflineApprovalsPath(), stored));
    EXPECT_EQ(stored.find("4111111111111111"), std::string::npos);
    // A force naming a real approval is left to the processor's look-up.
    handed = ProcessLine(Line(ttForce, "51.03", "R1", "654321"), false);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "654321");
  }
}

// A replayed pre-authorisation's outcome noted twice (the run answered it,
// and a kill before its answer was journalled had the next start answer it
// again from its row) is one outcome: its completion names its approval,
// never refused as one of two.
TEST_F(ModeTest, AReplayedLinesApprovalNotedAgainByTheRestartIsKeptOnce) {
  SetProcessors("TWL", "FENNICK");
  ::unlink(OfflineApprovalsPath().c_str());
  const TQVTran preAuth = Line(ttPreAuth, "61.03", "R61");
  EXPECT_TRUE(ProcessLine(preAuth, true).empty());
  EXPECT_EQ(ProcessLine(preAuth, false, "LocalTran/offline.req").size(), 1u);
  ASSERT_EQ(answered_.RESULT_APPROVALCODE, "LINK");
  KeepReplayedOriginal(answered_);
  const std::vector<TQVTran> handed = ProcessLine(Line(ttForce, "61.03", "R61", "OFFLIN"), false);
  ASSERT_EQ(handed.size(), 1u) << answered_.RESULT_DESCRIPTION;
  EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "LINK  ");
}

// A void naming "OFFLIN" is given the approval its own sale or return got at
// the replay (the same card, receipt and amount); one whose original no spell
// kept, or that the record cannot tell, is left to its own look-up.
TEST_F(ModeTest, AVoidOfAnOfflineSaleOrReturnNamesTheApprovalItsReplayGot) {
  SetProcessors("TWL", "FENNICK");
  for (const auto& [original, follow] : {std::pair{ttPurchase, ttVoidSale}, std::pair{ttReturn, ttVoidReturn}}) {
    SCOPED_TRACE(original);
    const std::string receipt = "V" + std::to_string(original);
    EXPECT_TRUE(ProcessLine(Line(original, "12.00", receipt), true).empty());
    EXPECT_TRUE(ProcessLine(Line(follow, "12.00", receipt, "OFFLIN"), true).empty());
    EXPECT_EQ(answered_.RESULT_APPROVALCODE, "OFFLIN");
    // Before the replay the void goes by its own look-up.
    std::vector<TQVTran> handed = ProcessLine(Line(follow, "12.00", receipt, "OFFLIN"), false);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "OFFLIN");
    EXPECT_EQ(ProcessLine(Line(original, "12.00", receipt), false, "LocalTran/offline.req").size(), 1u);
    handed = ProcessLine(Line(follow, "12.00", receipt, "OFFLIN"), false, "LocalTran/offline.req");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "LINK  ");
    // Another amount is another sale's: its own look-up.
    handed = ProcessLine(Line(follow, "12.02", receipt, "OFFLIN"), false);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ORIGINALAPPROVAL, "OFFLIN");
  }
}

// Two pre-authorisations of one card and receipt taken offline: a completion
// is told apart by its amount; one that fits both is refused, never sent under
// a guess; one whose pre-authorisation was declined at its replay is refused.
TEST_F(ModeTest, ACompletionOfAnOfflinePreAuthIsNeverSentUnderAGuess) {
  SetProcessors("TWL", "FENNICK");
  ProcessLine(Line(ttPreAuth, "20.00", "R5"), true);
  ProcessLine(Line(ttPreAuth, "30.00", "R5"), true);
  ProcessLine(Line(ttPreAuth, "30.00", "R5"), true);
  ProcessLine(Line(ttPreAuth, "40.00", "R6"), true);
  links_.log->failing.insert("PreAuthTransaction");
  ProcessLine(Line(ttPreAuth, "40.00", "R6"), false, "LocalTran/offline.req");
  links_.log->failing.clear();
  for (const char* amount : {"20.00", "30.00"}) ProcessLine(Line(ttPreAuth, amount, "R5"), false, "LocalTran/offline.req");
  ProcessLine(Line(ttPreAuth, "30.00", "R5"), false, "LocalTran/offline.req");
  EXPECT_EQ(ProcessLine(Line(ttForce, "20.00", "R5", "OFFLIN"), false).size(), 1u);
  EXPECT_TRUE(ProcessLine(Line(ttForce, "30.00", "R5", "OFFLIN"), false).empty());
  EXPECT_EQ(answered_.RESULT_DESCRIPTION,
            "Force - More than one Pre-Auth approved offline (OFFLIN) fits this card, receipt and amount.  Force using "
            "Quorlen Client.");
  EXPECT_TRUE(ProcessLine(Line(ttForce, "40.00", "R6", "OFFLIN"), false).empty());
  EXPECT_EQ(answered_.RESULT_DESCRIPTION,
            "Force - The original Pre-Auth approved offline (OFFLIN) was not approved when it was sent: declined, it "
            "waits in offline.err to be sent again; of unknown outcome, it is to be checked with the processor first.");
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

// The record of the offline spells as it is read back: an entry is one
// encrypted line of seven tab-separated fields (state, when, kind, approval,
// card, receipt, amount in cents). A completion of a 51.03 pre-authorisation
// of receipt R9 naming "OFFLIN" is sent naming what a readable entry kept;
// an entry that is not as the record writes it is passed over (the
// completion keeps its own look-up) and is written back as it was.
class OfflineRecordTest : public ModeTest {
 protected:
  using TFields = std::vector<std::string>;

  static TFields Approved() { return {"A", Now(), "5", "123456", "4111111111111111", "R9", "5103"}; }
  static std::string Now() { return std::to_string(std::time(nullptr)); }
  static std::string Joined(const TFields& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : "\t") + fields[i];
    return text;
  }

  void WriteRecord(const std::string& line) {
    const std::string path = OfflineApprovalsPath();
    ForceDirectories(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(WriteFileAtomic(OfflineApprovalsPath(), line + "\r\n", TFileMode{kGroupWriteFileMode}));
  }
  std::string Encrypted(const std::string& plain) { return TQVEncrypt().EncryptString(plain); }

  // What the completion names when sent online, or the words that refuse it.
  std::string CompletionNames(const std::string& receipt = "R9") {
    const std::vector<TQVTran> handed = ProcessLine(Line(ttForce, "51.03", receipt, "OFFLIN"), false);
    return handed.empty() ? "refused: " + answered_.RESULT_DESCRIPTION : handed[0].ORIGINALAPPROVAL;
  }
};

TEST_F(OfflineRecordTest, EachEntryAsTheRecordWritesItIsTakenAsMeant) {
  SetProcessors("TWL", "FENNICK");
  struct TCase {
    const char* name;
    int field;
    std::string value;
    std::string names;
    std::string lineReceipt = "R9";
  };
  const std::string longApproval(4096, '7');
  const std::vector<TCase> cases = {
      {"approved at its replay", 0, "A", "123456"},
      {"completed, a completion sent again", 0, "C", "123456"},
      {"approved with a code of the host's own width", 3, "A1B2C3D4", "A1B2C3D4"},
      {"an amount the line's own could not be read from", 6, "-1", "123456"},
      {"the host's approval whatever its length", 3, longApproval, longApproval},
      {"no receipt, as the line had none", 5, "", "123456", ""},
      {"waiting for its replay",
       0,
       "W",
       "refused: Force - The original Pre-Auth was approved offline (OFFLIN) and has not been sent to the processor "
       "yet.  Send it again once the pending Offline transactions have been processed."},
      {"not approved at its replay",
       0,
       "N",
       "refused: Force - The original Pre-Auth approved offline (OFFLIN) was not approved when it was sent: "
       "declined, it waits in offline.err to be sent again; of unknown outcome, it is to be checked with the "
       "processor first."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFields fields = Approved();
    fields[c.field] = c.value;
    WriteRecord(Encrypted(Joined(fields)));
    std::string names = CompletionNames(c.lineReceipt);
    if (names.size() == 6) names = Trim(names);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(OfflineRecordTest, AnEntryNotAsTheRecordWritesItIsPassedOverAndKept) {
  SetProcessors("TWL", "FENNICK");
  std::vector<std::pair<std::string, std::string>> cases;  // name, the line as stored
  const char* const names[] = {"state", "when", "kind", "approval", "card", "receipt", "amount"};
  for (int field = 0; field < 7; ++field) {
    TFields nul = Approved();
    nul[field].insert(nul[field].size() / 2, 1, '\0');
    cases.emplace_back(std::string("a NUL in the ") + names[field], Encrypted(Joined(nul)));
    TFields missing = Approved();
    missing.erase(missing.begin() + field);
    cases.emplace_back(std::string("no ") + names[field], Encrypted(Joined(missing)));
  }
  for (const int number : {1, 2, 6}) {
    for (const std::string& bad : {std::string(), std::string("12x"), std::string("+12"), std::string(" 12"),
                                   std::string(40, '9')}) {
      TFields fields = Approved();
      fields[number] = bad;
      cases.emplace_back(std::string("the ") + names[number] + " as '" + bad + "'", Encrypted(Joined(fields)));
    }
  }
  for (const char* control : {"\r", "\n", "\x1b"}) {
    TFields fields = Approved();
    fields[3] += control;
    cases.emplace_back("a control character in the approval", Encrypted(Joined(fields)));
  }
  TFields state = Approved();
  state[0] = "AA";
  cases.emplace_back("a state of two letters", Encrypted(Joined(state)));
  state[0] = "X";
  cases.emplace_back("an unknown state", Encrypted(Joined(state)));
  TFields extra = Approved();
  extra.push_back("1");
  cases.emplace_back("an eighth field", Encrypted(Joined(extra)));
  cases.emplace_back("an entry in clear", Joined(Approved()));
  const std::string whole = Encrypted(Joined(Approved()));
  cases.emplace_back("an entry cut", whole.substr(0, whole.size() / 2));

  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    WriteRecord(line);
    EXPECT_EQ(CompletionNames(), "OFFLIN");
    EXPECT_TRUE(Traced("cannot be read and are passed over"));
    // Written again by the next offline approval: the entry as it was, beside the new one.
    EXPECT_TRUE(ProcessLine(Line(ttPreAuth, "9.00", "R1"), true).empty());
    std::string stored;
    ASSERT_TRUE(ReadWholeFile(OfflineApprovalsPath(), stored));
    EXPECT_EQ(stored.find(line + "\r\n"), 0u);
    EXPECT_GT(stored.size(), line.size() + 2);
  }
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
