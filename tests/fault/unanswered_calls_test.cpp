// Requests of every kind that may move money, sent through the real server
// and KdrCom to the first processor's simulated host, which takes each and
// then gives no usable answer (none at all, or a line cut in the middle of
// its approval) or answers after an empty frame; over IP and over the modem.
// The host's record of what it received and the rows agree line for line: a
// row for every request the host saw (of unknown outcome where no usable
// answer came, with what came of the sale's reversal over IP), and the point
// of sale is told the outcome is unknown, never "not sent".
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

#include "common/com/link_failures.h"
#include "common/store/call_journal.h"
#include "common/store/late_read_marks.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_notes.h"
#include "common/store/link_row_writers.h"
#include "common/store/unknown_outcome_row.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kVisa = "4111111111111111";

// A request of one kind: the host's name of the kind, the request's fields,
// and the rows it finds (the pre-authorisation a completion completes, the
// sale a void takes back).
struct TKind {
  const char* kind;
  std::string request;
  std::vector<TQVTransactionValues> earlier;
};

std::string CardRequest(const std::string& type, const std::string& amount, const std::string& receipt,
                        const std::string& more = "") {
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>" + kVisa +
         "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>" +
         more;
}

// Each with an amount of its own, so that a request and its row are matched by it.
std::vector<TKind> Kinds() {
  const std::string debit = "<TRACK>;4111111111111111=2712101?</TRACK><DEBITPIN>1234567890ABCDEF</DEBITPIN>"
                            "<DEBITKEY>FFFF987654321000</DEBITKEY>";
  return {
      {"purchase", CardRequest("QV_SALE", "20.02", "R201"), {}},
      {"preauth", CardRequest("QV_PREAUTH", "20.04", "R202"), {}},
      {"return", CardRequest("QV_RETURN", "20.06", "R203"), {}},
      {"force", CardRequest("QV_FORCE", "20.08", "R204", "<ORIGINALAPPROVAL>ZZ9999</ORIGINALAPPROVAL>"), {}},
      {"completion", CardRequest("QV_FORCE", "20.10", "R205", "<ORIGINALAPPROVAL>PA0205</ORIGINALAPPROVAL>"),
       {EarlierRow("7", kVisa, "2010", "R205", "51")}},
      {"void", CardRequest("QV_VOID", "20.12", "R206"), {EarlierRow("1", kVisa, "2012", "R206", "52")}},
      {"adjustment", CardRequest("QV_ADJUSTMENT", "20.14", "R207", "<ITEMNO>53</ITEMNO><AMOUNT2>20.16</AMOUNT2>"), {}},
      {"debit",
       "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><AMOUNT>20.18</AMOUNT><CASHBACKAMOUNT>0.00</CASHBACKAMOUNT>" +
           debit,
       {}},
  };
}

// What the host does with each request.
enum class THostFault { Silent, Cut, EmptyFrameFirst };

class UnansweredCallsTest : public TWLServerTest {
 protected:
  void TearDown() override {
    TWLServerTest::TearDown();
    host_.reset();
  }

  // The host's script: the fault on every request of the kinds above (a
  // reversal is answered), each request approved as the host does.
  static std::string Script(THostFault fault) {
    const char* name = fault == THostFault::Silent ? "silent" : fault == THostFault::Cut ? "cut" : "empty_first";
    return std::string(R"({"approve": true, ")") + name +
           R"(": ["purchase", "preauth", "return", "force", "completion", "void", "adjustment", "debit"]})";
  }

  void InstallOverIp(THostFault fault) {
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), Script(fault));
    UseIpHost(host_->Port());
    merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1500");
    Install({});
    messages_ = [this] { return host_->Details("message"); };
  }

  // Over IP, a host that approves every request, the first `seconds` after
  // it came: KdrCom's call ends within the deadline and a dial's budget,
  // long before that answer; the receive waits longer still.
  void InstallWithSlowFirstSale(int seconds) {
    ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=3000,deadline=1000,overhead=200", 1);
    host_ = std::make_unique<testing::TarnwellIpHost>(
        root_.File("ip-host"), R"({"approve": true, "slow_first": 1, "slow": )" + std::to_string(seconds) + "}");
    UseIpHost(host_->Port());
    merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "60000");
    Install({});
  }

  // The server held at its settling of a sale's reversal while the host's
  // late approval of the sale comes, and KdrCom held too when `kdrComHeld`.
  void CrossLateNoteAndSettling(bool kdrComHeld);

  // Resumes every stopped program of this root named so.
  static void Resume(const std::string& program) {
    for (const pid_t pid : testing::ProgramsOfThisRoot(program)) ASSERT_EQ(::kill(pid, SIGCONT), 0);
  }

  std::string FirstRow() {
    const std::vector<std::string> rows = Rows("DESCRIPTION || '|' || coalesce(REVERSALNO, '')");
    return rows.empty() ? std::string() : rows.front();
  }

  void InstallOverModem(THostFault fault) {
    if (fault == THostFault::Silent) ::setenv(kLinkWindowsVariable, testing::kSilentHostLinkWindows, 1);
    InstallCalls({Script(fault)});
    messages_ = [this] { return modem_->Details("message"); };
  }

  // Each kind in turn: the host saw its request once (and, over IP, a
  // sale's reversal after it), and it left one row that agrees with it.
  void ExpectEachKindAgrees(THostFault fault, bool overIp) {
    int request = 0;
    for (const TKind& kind : Kinds()) {
      SCOPED_TRACE(kind.kind);
      {
        TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
        for (const TQVTransactionValues& row : kind.earlier) {
          ASSERT_TRUE(database.InsertTransaction(row, LinkRowWriter(TLinkServer::KdrCom)));
        }
      }
      const std::size_t rowsBefore = Rows("QVID").size();
      const std::size_t seen = messages_().size();
      const std::string answer = Send("REQ" + std::to_string(++request), kind.request);

      const bool reversed = overIp && fault != THostFault::EmptyFrameFirst && std::string(kind.kind) == "purchase";
      const std::size_t expected = seen + (reversed ? 2 : 1);
      ASSERT_TRUE(Eventually([&] { return messages_().size() >= expected; })) << Log();
      const std::vector<std::string> messages = messages_();
      ASSERT_EQ(messages.size(), expected) << Log();
      const std::string sent = FromHex(messages[seen]);
      EXPECT_FALSE(IsHostReversal(sent)) << sent;
      if (reversed) {
        EXPECT_TRUE(IsHostReversal(FromHex(messages[seen + 1])));
      }

      const std::vector<std::string> rows = Rows("RESULTCODE || '|' || AMT || '|' || DESCRIPTION");
      ASSERT_EQ(rows.size(), rowsBefore + 1) << Log();
      const std::string& row = rows.back();
      std::string cents = row.substr(row.find('|') + 1, row.find('|', row.find('|') + 1) - row.find('|') - 1);
      // A return's row keeps its amount negative; the request carries it without a sign.
      if (cents.starts_with('-')) cents.erase(0, 1);
      EXPECT_NE(sent.find(cents), std::string::npos) << row << " for " << sent;
      if (fault == THostFault::EmptyFrameFirst) {
        // The answer after the empty frame is the host's own: read as it came.
        EXPECT_FALSE(row.starts_with(std::string(kOutcomeUnknownCode) + "|")) << row;
        EXPECT_EQ(answer.find("outcome unknown"), std::string::npos) << answer;
        // The host knows no item of the rows planted for a void or an adjustment.
        const std::string name = kind.kind;
        if (name != "void" && name != "adjustment") {
          EXPECT_NE(answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << answer;
        }
        continue;
      }
      EXPECT_EQ(row.rfind(std::string(kOutcomeUnknownCode) + "|", 0), 0u) << row;
      EXPECT_NE(row.find(std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer), std::string::npos) << row;
      EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
      EXPECT_NE(answer.find("sent, outcome unknown"), std::string::npos) << answer;
      if (reversed) {
        // The host took the sale back: the clerk may run it again.
        EXPECT_TRUE(row.ends_with("; " + ReversedNote())) << row;
        EXPECT_NE(answer.find(kReversalApprovedNote), std::string::npos) << answer;
      } else {
        EXPECT_EQ(row.find("reversal"), std::string::npos) << row;
      }
      if (HasFatalFailure()) return;
    }
    // The warning of each names the card masked, never in full.
    EXPECT_EQ(Log().find(kVisa), std::string::npos);
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
  std::function<std::vector<std::string>()> messages_;
};

// A request of one kind with its clerk and receipt, and what its row of
// unknown outcome must hold of it: the amount (cents, without a sign), the
// second amount, the clerk id the host gets (the clerk's last four
// characters) and the receipt.
struct TKeptKind {
  const char* kind;
  std::string request;
  std::vector<TQVTransactionValues> earlier;
  std::string cents, cents2;
};

std::string Clerked(const std::string& fields, const std::string& clerk) {
  return fields + "<CLERK>" + clerk + "</CLERK>";
}

std::vector<TKeptKind> KeptKinds() {
  const std::string micr = "<CHECKMICR>T123456789T987654O1001</CHECKMICR>";
  return {
      {"sale", CardRequest("QV_SALE", "30.01", "R301"), {}, "3001", ""},
      {"card void",
       CardRequest("QV_VOID", "30.02", "R302"),
       {EarlierRow("1", kVisa, "3002", "R302", "62")},
       "3002",
       ""},
      {"return", CardRequest("QV_RETURN", "30.03", "R303"), {}, "3003", ""},
      {"pre-authorisation", CardRequest("QV_PREAUTH", "30.04", "R304"), {}, "3004", ""},
      {"check",
       "<TRANSACTIONTYPE>QV_CHECK</TRANSACTIONTYPE><AMOUNT>30.05</AMOUNT><DLN>D1234567</DLN><STATE>MN</STATE>"
       "<CHECKNO>1001</CHECKNO><RECEIPT>R305</RECEIPT>",
       {},
       "3005",
       ""},
      {"e-check void",
       "<TRANSACTIONTYPE>ECHECK_VOID</TRANSACTIONTYPE>" + micr +
           "<AMOUNT>30.06</AMOUNT><SALEAMOUNT>30.00</SALEAMOUNT><RECEIPT>R306</RECEIPT>",
       {},
       "3006",
       "3000"},
  };
}

// A host that takes every request and answers none, over IP: each kind's
// row of unknown outcome holds the amount, the clerk and the receipt its
// request carried, whatever the kind (an e-check void's as much as a card
// void's), so the owner can check it with the processor by them.
TEST_F(UnansweredCallsTest, EveryKindsRowOfUnknownOutcomeHoldsItsRequestsAmountClerkAndReceipt) {
  host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), R"({"approve": true, "silent": true})");
  UseIpHost(host_->Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1500");
  setupKeys_.emplace_back("SETUP", "CHECKVERTYPE", "8");
  Install({});
  // The e-check merchant's location.
  TVSKKDRini merchants;
  merchants.CheckMID = "LOC9";
  merchants.Save();
  int request = 0;
  for (const TKeptKind& kind : KeptKinds()) {
    SCOPED_TRACE(kind.kind);
    {
      TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
      for (const TQVTransactionValues& row : kind.earlier) {
        ASSERT_TRUE(database.InsertTransaction(row, LinkRowWriter(TLinkServer::KdrCom)));
      }
    }
    const std::string clerk = "CLERK" + std::to_string(4100 + ++request);
    const std::string receipt = kind.request.substr(kind.request.find("<RECEIPT>") + 9, 4);
    const std::string answer = Send("KEPT" + std::to_string(request), Clerked(kind.request, clerk));
    EXPECT_NE(answer.find("outcome unknown"), std::string::npos) << answer;
    const std::string columns =
        "RESULTCODE || '|' || ltrim(AMT, '-') || '|' || ifnull(AMT2, '') || '|' || CLERK || '|' || RECEIPTNO || '|' "
        "|| CLERK_RAW || '|' || RECEIPTNO_RAW";
    const std::string expected = std::string(kOutcomeUnknownCode) + "|" + kind.cents + "|" + kind.cents2 + "|" +
                                 clerk.substr(clerk.size() - 4) + "|" + receipt + "|" + clerk + "|" + receipt;
    // The request's own row (a sale's reversal keeps none of its own).
    const auto kept = [&] {
      for (const std::string& row : Rows(columns + " || '|' || TRANTYPE")) {
        if (row.starts_with(expected + "|")) return true;
      }
      return false;
    };
    std::string rows;
    if (!Eventually([&] { return kept(); })) {
      for (const std::string& row : Rows(columns)) rows += row + "\n";
      ADD_FAILURE() << "no row " << expected << " among\n" << rows << Log();
    }
  }
  // The log of each names the card masked, never in full.
  EXPECT_EQ(Log().find(kVisa), std::string::npos);
}

TEST_F(UnansweredCallsTest, AnIpHostThatNeverAnswersLeavesARowForEveryRequestItSaw) {
  InstallOverIp(THostFault::Silent);
  ExpectEachKindAgrees(THostFault::Silent, true);
}

TEST_F(UnansweredCallsTest, AnIpAnswerCutInTheMiddleLeavesARowForEveryRequestTheHostSaw) {
  InstallOverIp(THostFault::Cut);
  ExpectEachKindAgrees(THostFault::Cut, true);
}

TEST_F(UnansweredCallsTest, AnEmptyFrameBeforeTheAnswerIsPassedOver) {
  InstallOverIp(THostFault::EmptyFrameFirst);
  ExpectEachKindAgrees(THostFault::EmptyFrameFirst, true);
}

// A host whose approval of a sale comes after KdrCom's call has ended (its
// receive wait longer than the call): the sale is of unknown outcome, its
// reversal goes at once over a new connection and is answered, and so is the
// next sale, neither held behind the late answer; when the approval comes it
// is in KdrCom's error log and the server's trace with its code, and the
// sale's row notes it beside its reversal. The approval came after the
// reversal's answer, so the sale is not counted as taken back: its reversal
// goes once more, with no other request behind it, and only then does the
// row read reversed again.
TEST_F(UnansweredCallsTest, AnIpApprovalAfterTheCallEndedIsToldAndHoldsNeitherTheReversalNorTheNextSale) {
  InstallWithSlowFirstSale(15);
  const std::string first = Send("LATE1", CardRequest("QV_SALE", "20.02", "R301"));
  EXPECT_NE(first.find("sent, outcome unknown"), std::string::npos) << first;
  const std::string next = Send("LATE2", CardRequest("QV_SALE", "20.04", "R302"));
  EXPECT_NE(next.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << next << Log();
  // The sale, its reversal and the next sale each reached the host once,
  // the two after it over a new connection (held between them), answered
  // before it; then the reversal once more, after the late approval.
  ASSERT_TRUE(Eventually([&] { return host_->Details("reply").size() == 4; })) << Log();
  const std::vector<std::string> messages = host_->Details("message");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_FALSE(IsHostReversal(FromHex(messages[0])));
  EXPECT_FALSE(IsHostReversal(FromHex(messages[2])));
  EXPECT_TRUE(IsHostReversal(FromHex(messages[1])));
  EXPECT_TRUE(IsHostReversal(FromHex(messages[3])));
  EXPECT_EQ(FromHex(messages[3]), FromHex(messages[1]));
  const std::string late = FromHex(host_->Details("reply")[2]);
  EXPECT_NE(late.find("123456" + std::string(1, kFS) + "2002"), std::string::npos) << late;
  const std::string errors = MapPath("C:\\TWL\\kdrcom_errors.log");
  std::string text;
  ASSERT_TRUE(Eventually([&] { return ReadWholeFile(errors, text) && text.find("LATE HOST ANSWER") != std::string::npos; }))
      << text;
  EXPECT_NE(text.find("LATE HOST ANSWER - the host approved for $20.02 after the call had ended (approval code 123456"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(XXXXXXXXXXXX1111 - 2002 - CC Purchase); its row notes it; its reversal had been answered "
                      "before this approval"),
            std::string::npos)
      << text;
  // The server's trace names it: kind, masked card, amount, approval code, and what is done.
  ASSERT_TRUE(Eventually([&] { return Log().find("LATE HOST ANSWER") != std::string::npos; })) << Log();
  const std::string trace = Log();
  EXPECT_NE(trace.find("LATE HOST ANSWER - the host approved for $20.02 after the call had ended (approval code "
                       "123456"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("(XXXXXXXXXXXX1111 - 2002 - CC Purchase)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("the reversal is due again, and it goes once more"), std::string::npos) << trace;
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> rows = Rows("DESCRIPTION");
    return !rows.empty() && rows[0].ends_with("after it; " + ReversedNote());
  })) << Log();
  const std::vector<std::string> rows = Rows("RESULTCODE || '|' || AMT || '|' || DESCRIPTION");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with(std::string(kOutcomeUnknownCode) + "|2002|")) << rows[0];
  EXPECT_NE(rows[0].find("; " + ReversedNote() + "; host approved late (123456) after it; " + ReversedNote()),
            std::string::npos)
      << rows[0];
  EXPECT_TRUE(rows[1].starts_with("000|2004|")) << rows[1];
}

// The host answers the sale's reversal at once and approves the sale 20 s
// after it came, long after the reversal's answer, while the server is held
// at its settling of the reversal (its answer in hand), KdrCom's note landing
// first; or KdrCom is held too, between its read of the row (the reversal
// not yet settled) and its write, until the server has settled. Either way
// the approval came after the reversal's answer, whatever the order in which
// the two writers reach the row: the reversal did not take it back, the row
// keeps both writers' words and says so, and the reversal goes once more.
void UnansweredCallsTest::CrossLateNoteAndSettling(bool kdrComHeld) {
  InstallWithSlowFirstSale(20);
  testing::AskToStopAt("QorlnSrv", kStepReversalAnswered);
  WriteRequest(kMerchant + "CROSS.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                            CardRequest("QV_SALE", "30.02", "R401") + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
  if (kdrComHeld) {
    testing::AskToStopAt(kLateNoteWriter.Program, kLateNoteWriter.HoldStep);
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("KdrCom"); })) << Log();
    Resume("QorlnSrv");
    ASSERT_TRUE(Eventually([&] { return FirstRow().find("; " + ReversedNote() + "|answered@") != std::string::npos; }))
        << FirstRow();
    EXPECT_EQ(FirstRow().find("approved late"), std::string::npos) << FirstRow();
    Resume("KdrCom");
  } else {
    ASSERT_TRUE(Eventually([&] { return FirstRow().find("host approved late (123456)") != std::string::npos; }))
        << FirstRow();
    Resume("QorlnSrv");
  }
  const std::string answer = Answer(kMerchant + "CROSS.QVA");
  EXPECT_NE(answer.find("sent, outcome unknown"), std::string::npos) << answer;
  ASSERT_TRUE(Eventually([&] {
    return FirstRow().find("; " + ReversedNote() + "; host approved late (123456) after it; " + ReversedNote() +
                           "|") != std::string::npos;
  })) << FirstRow() << Log();
  // A later sale, and the passes it brings, send nothing more for this one.
  const std::string later = Send("CROSSNEXT", CardRequest("QV_SALE", "30.10", "R402"));
  EXPECT_NE(later.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << later << Log();
  ASSERT_TRUE(Eventually([&] { return Log().find("$30.02 after the call had ended") != std::string::npos; }))
      << Log();
  EXPECT_NE(Log().find("goes once more"), std::string::npos) << Log();
  const std::vector<std::string> messages = host_->Details("message");
  ASSERT_EQ(messages.size(), 4u) << Log();
  EXPECT_FALSE(IsHostReversal(FromHex(messages[0])));
  EXPECT_TRUE(IsHostReversal(FromHex(messages[1])));
  EXPECT_TRUE(IsHostReversal(FromHex(messages[2])));
  EXPECT_FALSE(IsHostReversal(FromHex(messages[3])));
  ASSERT_TRUE(Eventually([&] { return host_->Details("reply").size() == 4; }));
  EXPECT_EQ(Rows("QVID").size(), 2u);
}

TEST_F(UnansweredCallsTest, AnApprovalAfterTheReversalsAnswerWhileTheServerIsHeldAtItsSettlingSendsItOnceMore) {
  CrossLateNoteAndSettling(false);
}

TEST_F(UnansweredCallsTest, AnApprovalAfterTheReversalsAnswerWithKdrComHeldAtItsNoteSendsItOnceMore) {
  CrossLateNoteAndSettling(true);
}

// Where the server and KdrCom are held while the late approval crosses the
// sale's reversal: not at all; the server 1 s as its call returned (the
// answer in hand) and KdrCom 3 s at its note; the server 2 s between its
// settling's read and write; the server 2 s as its call returned.
enum class TCrossHold { None, ServerAndKdrComAtTheNote, ServerAtItsSettling, ServerAsItsCallReturned };

struct TCrossCase {
  const char* name;
  // The seconds between the reversal's coming and its answer, with the
  // approval at the reversal's coming; or, `approvedAfter`, the seconds
  // between the reversal's answer (at once) and the approval.
  double seconds;
  TCrossHold hold;
  bool approvedAfter = false;
};

void PrintTo(const TCrossCase& c, std::ostream* os) { *os << c.name; }

class LateApprovalCrossingTheReversalTest : public UnansweredCallsTest,
                                            public ::testing::WithParamInterface<TCrossCase> {};

// An honest host, slow, that works in order: it approves the timed-out sale
// (on the connection KdrCom gave up, which the IP link library reads on)
// either the moment its reversal comes, answering the reversal a moment
// later, or a moment after it has answered the reversal. Whatever order the
// server's settling and KdrCom's note reach the row in, and however slow the
// server is to take the reversal's answer from KdrCom, the rows follow the
// host's order: an approval that came first was taken back, the reversal
// reaching the host once, the row and the trace saying so; one that came
// after the reversal's answer sends it once more, and the row says so.
TEST_P(LateApprovalCrossingTheReversalTest, TheRowAndTheHostsReversalsFollowTheHostsOrder) {
  const TCrossCase& c = GetParam();
  // The sale's call ends within its deadline; the reversal's answer comes within it.
  ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=5000,deadline=5000,overhead=200", 1);
  host_ = std::make_unique<testing::TarnwellIpHost>(
      root_.File("ip-host"), R"({"approve": true, "slow_first": 1, "slow": 120, ")" +
                                 std::string(c.approvedAfter ? "approve_after_reversal" : "approve_at_reversal") +
                                 "\": " + std::to_string(c.seconds) + "}");
  UseIpHost(host_->Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "60000");
  Install({});
  const auto hold = [](const std::string& program, std::chrono::milliseconds held) {
    std::this_thread::sleep_for(held);
    Resume(program);
  };
  if (c.hold == TCrossHold::ServerAndKdrComAtTheNote || c.hold == TCrossHold::ServerAsItsCallReturned) {
    testing::AskToStopAt("QorlnSrv", kStepReversalAnswered);
    // KdrCom may reach its note before the server its point, or after it.
    if (c.hold == TCrossHold::ServerAndKdrComAtTheNote) {
      testing::AskToStopAtAsWell(kLateNoteWriter.Program, kLateNoteWriter.HoldStep);
    }
  } else if (c.hold == TCrossHold::ServerAtItsSettling) {
    testing::AskToStopAt("QorlnSrv", kReversalSettleWriter.HoldStep);
  }
  WriteRequest(kMerchant + "CROSS.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                            CardRequest("QV_SALE", "30.02", "R401") + "</TRANSACTION></QVTRANSACTION>");
  if (c.hold == TCrossHold::ServerAndKdrComAtTheNote) {
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("KdrCom"); })) << Log();
    hold("QorlnSrv", std::chrono::seconds(1));
    hold("KdrCom", std::chrono::seconds(2));
  } else if (c.hold != TCrossHold::None) {
    ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); })) << Log();
    hold("QorlnSrv", std::chrono::seconds(2));
  }
  const std::string answer = Answer(kMerchant + "CROSS.QVA");
  EXPECT_NE(answer.find("sent, outcome unknown"), std::string::npos) << answer;
  EXPECT_NE(answer.find(kReversalApprovedNote), std::string::npos) << answer;
  const std::string rowSays = c.approvedAfter ? "; " + ReversedNote() + "; host approved late (123456) after it; " +
                                                    ReversedNote() + "|answered@"
                                              : "; host approved late (123456); " + ReversedNote() + "|answered@";
  ASSERT_TRUE(Eventually([&] { return FirstRow().find(rowSays) != std::string::npos; })) << FirstRow() << Log();
  ASSERT_TRUE(Eventually([&] { return Log().find("$30.02 after the call had ended") != std::string::npos; }))
      << Log();
  // A later sale, and the passes it brings, send nothing more for this one.
  const std::string later = Send("CROSSNEXT", CardRequest("QV_SALE", "30.10", "R402"));
  EXPECT_NE(later.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << later << Log();
  const std::string trace = Log();
  EXPECT_NE(trace.find(c.approvedAfter ? "goes once more" : "the sale is taken back"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(c.approvedAfter ? "the sale is taken back" : "goes once more"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("may stand"), std::string::npos) << trace;
  // The host's record and the rows agree: the sale, its reversals (two where
  // the approval came after the first one's answer), the later sale; and the
  // host sent the approval after the reversal's answer only in that order.
  const std::vector<std::string> messages = host_->Details("message");
  const std::vector<bool> reversals = c.approvedAfter ? std::vector<bool>{false, true, true, false}
                                                      : std::vector<bool>{false, true, false};
  ASSERT_EQ(messages.size(), reversals.size()) << Log();
  for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(IsHostReversal(FromHex(messages[i])), reversals[i]) << i;
  const std::vector<std::string> replies = host_->Details("reply");
  ASSERT_GE(replies.size(), 2u);
  const std::string approvalFirst = "123456" + std::string(1, kFS) + "3002";
  EXPECT_EQ(FromHex(replies[0]).find(approvalFirst) == std::string::npos, c.approvedAfter) << FromHex(replies[0]);
  EXPECT_TRUE(FirstRow().find(rowSays) != std::string::npos) << FirstRow();
  EXPECT_EQ(Rows("QVID").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    HostOrders, LateApprovalCrossingTheReversalTest,
    ::testing::Values(
        TCrossCase{"ReversalAnsweredHalfASecondLater", 0.5, TCrossHold::None},
        TCrossCase{"ReversalAnsweredASecondLater", 1, TCrossHold::None},
        TCrossCase{"ReversalAnsweredThreeSecondsLater", 3, TCrossHold::None},
        TCrossCase{"ServerHeldASecondAndKdrComThreeAtTheNote", 1, TCrossHold::ServerAndKdrComAtTheNote},
        TCrossCase{"ServerHeldTwoSecondsAtItsSettling", 1, TCrossHold::ServerAtItsSettling},
        TCrossCase{"ServerHeldTwoSecondsAsItsCallReturned", 1, TCrossHold::ServerAsItsCallReturned},
        TCrossCase{"ApprovedHalfASecondAfterTheAnswerWhileTheServerIsHeldAsItsCallReturned", 0.5,
                   TCrossHold::ServerAsItsCallReturned, true}),
    [](const ::testing::TestParamInfo<TCrossCase>& info) { return std::string(info.param.name); });

// The host never answers the sale and answers its reversal 3 s after it came,
// while another program holds the database's lock (as a full disk keeps every
// write out): the server cannot write the answer on the row, keeps it, and
// says so. Once the lock goes, the row says "reversed" within a minute, and a
// start of the server after an ordinary stop sends nothing more: the host's
// record of reversals and the rows agree.
TEST_F(UnansweredCallsTest, AReversalAnsweredWhileItsRowCannotBeWrittenIsSettledOnceItCanAndNeverSentAgain) {
  ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=5000,deadline=5000,overhead=200", 1);
  host_ = std::make_unique<testing::TarnwellIpHost>(
      root_.File("ip-host"),
      R"({"approve": true, "silent": ["purchase"], "silent_first": 1, "slow": 3, "slow_first": 1})");
  UseIpHost(host_->Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "60000");
  Install({});
  WriteRequest(kMerchant + "FULL.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                           CardRequest("QV_SALE", "30.04", "R501") + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return host_->Details("message").size() == 2; })) << Log();
  ASSERT_TRUE(IsHostReversal(FromHex(host_->Details("message")[1])));
  {
    testing::HeldDatabaseLock lock(MapPath("C:\\Quorlen\\History\\tran.qdb"), "BEGIN IMMEDIATE");
    ASSERT_TRUE(Eventually([&] { return Log().find("the answer is kept") != std::string::npos; },
                           std::chrono::seconds(120)))
        << Log();
    EXPECT_NE(Log().find("(XXXXXXXXXXXX1111 - 30.04) is reversed; its row could not say so"), std::string::npos)
        << Log();
    // Still due under the claim, while nothing can be written.
    EXPECT_NE(FirstRow().find(" reversal due|"), std::string::npos) << FirstRow();
  }
  ASSERT_TRUE(Eventually([&] { return FirstRow().find("; " + ReversedNote() + "|answered@") != std::string::npos; }))
      << FirstRow() << Log();
  (void)Answer(kMerchant + "FULL.QVA");
  // An ordinary stop and a start, and a sale after it: nothing more for this one.
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_EQ(testing::WaitExit(server_, std::chrono::seconds(60)), 0) << Log();
  server_ = -1;
  LaunchServer();
  const std::string later = Send("FULLNEXT", CardRequest("QV_SALE", "30.10", "R502"));
  EXPECT_NE(later.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << later << Log();
  // The trace of the first run said so (the runner's line may reach the file a moment after the row).
  EXPECT_TRUE(Eventually([&] {
    return Log().find("answered while its row could not be written, is now on its row") != std::string::npos;
  })) << Log();
  const std::vector<std::string> messages = host_->Details("message");
  ASSERT_EQ(messages.size(), 3u) << Log();
  EXPECT_TRUE(IsHostReversal(FromHex(messages[1])));
  EXPECT_FALSE(IsHostReversal(FromHex(messages[2])));
  EXPECT_NE(FirstRow().find("; " + ReversedNote() + "|answered@"), std::string::npos) << FirstRow();
}

// KdrCom held still (SIGSTOP) while the reversal of a sale of unknown outcome
// waits at its host, past every bound of its own (the receive's 5 s, the
// call's deadline), the host answering the reversal meanwhile; a sale written
// a moment after the hold waits for it. While the hold lasts the trace says
// every few seconds what the server waits for; let run, KdrCom reads the
// answer that waited on its line: the reversal is taken as the host answered
// it, never said not to have reached the host, and never sent again.
TEST_F(UnansweredCallsTest, AReversalAnsweredWhileKdrComIsHeldStillIsTakenAndTheWaitIsTraced) {
  ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=5000,deadline=5000,overhead=200", 1);
  host_ = std::make_unique<testing::TarnwellIpHost>(
      root_.File("ip-host"),
      R"({"approve": true, "silent": ["purchase"], "silent_first": 1, "slow": 3, "slow_first": 1})");
  UseIpHost(host_->Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "5000");
  Install({});
  WriteRequest(kMerchant + "HELD.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                           CardRequest("QV_SALE", "30.06", "R601") + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return host_->Details("message").size() == 2; })) << Log();
  ASSERT_TRUE(IsHostReversal(FromHex(host_->Details("message")[1])));
  const std::vector<pid_t> kdrCom = testing::ProgramsOfThisRoot("KdrCom");
  ASSERT_FALSE(kdrCom.empty());
  for (const pid_t pid : kdrCom) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  WriteRequest(kMerchant + "AFTER.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                            CardRequest("QV_SALE", "30.08", "R602") + "</TRANSACTION></QVTRANSACTION>");
  // Held past every bound of KdrCom's own: the server has said its wait for
  // the reversal three times.
  const auto said = [&] {
    std::size_t times = 0;
    const std::string log = Log();
    const std::size_t reversal = log.find("CCParReversalReq - Contacting Processor...");
    if (reversal == std::string::npos) return times;
    for (std::size_t at = log.find("waiting for KdrCom: ", reversal); at != std::string::npos;
         at = log.find("waiting for KdrCom: ", at + 1)) {
      ++times;
    }
    return times;
  };
  const bool traced = Eventually([&] { return said() >= 3; });
  Resume("KdrCom");
  ASSERT_TRUE(traced) << Log();
  const std::string held = Answer(kMerchant + "HELD.QVA");
  EXPECT_NE(held.find("sent, outcome unknown"), std::string::npos) << held;
  EXPECT_NE(held.find(kReversalApprovedNote), std::string::npos) << held << Log();
  const std::string after = Answer(kMerchant + "AFTER.QVA");
  EXPECT_NE(after.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << after << Log();
  EXPECT_TRUE(Eventually([&] { return FirstRow().find("; " + ReversedNote()) != std::string::npos; }))
      << FirstRow() << Log();
  const std::string trace = Log();
  EXPECT_EQ(trace.find("did not reach the host"), std::string::npos) << trace;
  // The sale, its one reversal, the later sale.
  const std::vector<std::string> messages = host_->Details("message");
  ASSERT_EQ(messages.size(), 3u) << trace;
  EXPECT_FALSE(IsHostReversal(FromHex(messages[2])));
}

// The host approves the timed-out sale 5 s after it has answered the sale's
// reversal, on the connection KdrCom gave up; before that the server is
// stopped, and KdrCom is signalled too. KdrCom stays until that late answer
// has come and notes it on the row; the next start sends the reversal once
// more: no approved sale stands behind a row that says "reversed".
TEST_F(UnansweredCallsTest, ALateApprovalAfterItsReversalsAnswerIsTakenBackThoughTheServerAndKdrComStopBeforeItComes) {
  ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=5000,deadline=5000,overhead=200", 1);
  host_ = std::make_unique<testing::TarnwellIpHost>(
      root_.File("ip-host"), R"({"approve": true, "slow_first": 1, "slow": 120, "approve_after_reversal": 5})");
  UseIpHost(host_->Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "60000");
  Install({});
  WriteRequest(kMerchant + "CROSS.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                            CardRequest("QV_SALE", "30.02", "R401") + "</TRANSACTION></QVTRANSACTION>");
  const std::string answer = Answer(kMerchant + "CROSS.QVA");
  EXPECT_NE(answer.find(kReversalApprovedNote), std::string::npos) << answer << Log();
  ASSERT_TRUE(Eventually([&] { return FirstRow().find("; " + ReversedNote() + "|answered@") != std::string::npos; }))
      << FirstRow() << Log();
  ASSERT_EQ(host_->Details("message").size(), 2u) << Log();
  ASSERT_EQ(::kill(server_, SIGTERM), 0);
  ASSERT_EQ(testing::WaitExit(server_, testing::Stretched(std::chrono::seconds(60))), 0) << Log();
  server_ = -1;
  for (const pid_t pid : testing::ProgramsOfThisRoot("KdrCom")) (void)::kill(pid, SIGTERM);
  ASSERT_TRUE(Eventually([] { return testing::ProgramsOfThisRoot("KdrCom").empty(); },
                         testing::Stretched(std::chrono::seconds(120))));
  // The host approved the sale after it had answered the reversal.
  ASSERT_TRUE(Eventually([&] { return host_->Details("reply").size() >= 2; })) << Log();
  LaunchServer();
  ASSERT_TRUE(Eventually([&] {
    return FirstRow().find("host approved late (123456) after it; " + ReversedNote()) != std::string::npos;
  })) << FirstRow() << Log();
  const std::vector<std::string> messages = host_->Details("message");
  ASSERT_EQ(messages.size(), 3u) << Log();
  EXPECT_FALSE(IsHostReversal(FromHex(messages[0])));
  EXPECT_TRUE(IsHostReversal(FromHex(messages[1])));
  EXPECT_TRUE(IsHostReversal(FromHex(messages[2])));
}

// KdrCom killed (SIGKILL, alone or with the server) after the host answered
// a sale's reversal, while the read of the sale's late answer is still open:
// a host that then approves the sale reaches no one. The mark KdrCom kept
// of that read makes its next start send the reversal once more, the row
// saying why; a host that never answers the sale gets the same reversal
// as a precaution. Never a third: a further start sends nothing more.
struct TLateReadKill {
  const char* name;
  const char* host;
  bool approvesLate;
  bool serverKilledToo;
};

void PrintTo(const TLateReadKill& kill, std::ostream* out) { *out << kill.name; }

class LateReadKillTest : public UnansweredCallsTest, public ::testing::WithParamInterface<TLateReadKill> {};

TEST_P(LateReadKillTest, AKdrComKilledWhileALateApprovalMayStillComeSendsTheReversalOnceMoreAtItsNextStart) {
  const TLateReadKill& c = GetParam();
  {
    ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=5000,deadline=5000,overhead=200", 1);
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), c.host);
    UseIpHost(host_->Port());
    merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "60000");
    Install({});
    WriteRequest(kMerchant + "KILL.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                             CardRequest("QV_SALE", "30.12", "R701") + "</TRANSACTION></QVTRANSACTION>");
    ASSERT_TRUE(Eventually([&] { return FirstRow().find("; " + ReversedNote() + "|answered@") != std::string::npos; }))
        << FirstRow() << Log();
    for (const pid_t pid : testing::ProgramsOfThisRoot("KdrCom")) ASSERT_EQ(::kill(pid, SIGKILL), 0);
    if (c.serverKilledToo) {
      ASSERT_EQ(::kill(server_, SIGKILL), 0);
      (void)testing::WaitExit(server_, testing::Stretched(std::chrono::seconds(60)));
      server_ = -1;
    }
    // Killed before the host's approval came: what the row says stands alone.
    ASSERT_LT(host_->Details("reply").size(), 2u) << "the approval came before the kill";
    if (c.approvesLate) {
      ASSERT_TRUE(Eventually([&] { return host_->Details("reply").size() >= 2; }, std::chrono::seconds(120)));
    }
    if (c.serverKilledToo) {
      ASSERT_TRUE(Eventually([] { return testing::ProgramsOfThisRoot("KdrCom").empty(); }));
      // Nothing is changed on the row before the next start.
      EXPECT_EQ(FirstRow().find(LateApprovalPossibleNote()), std::string::npos) << FirstRow();
      LaunchServer();
    } else {
      // The server starts KdrCom again for its next call.
      const std::string next = Send("NEXT", CardRequest("QV_SALE", "30.14", "R702"));
      EXPECT_NE(next.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << next << Log();
    }
    const std::string settled =
        "; " + ReversedNote() + "; " + LateApprovalPossibleNote() + "; " + ReversedNote() + "|answered@";
    ASSERT_TRUE(Eventually([&] { return FirstRow().find(settled) != std::string::npos; })) << FirstRow() << Log();
    EXPECT_TRUE(Eventually([&] { return Log().find("its reversal is due once more as a precaution") != std::string::npos; }))
        << Log();
    // A further stop and start, and a sale after it: nothing more for this one.
    ASSERT_EQ(::kill(server_, SIGTERM), 0);
    ASSERT_EQ(testing::WaitExit(server_, testing::Stretched(std::chrono::seconds(60))), 0) << Log();
    server_ = -1;
    ASSERT_TRUE(Eventually([] { return testing::ProgramsOfThisRoot("KdrCom").empty(); },
                           testing::Stretched(std::chrono::seconds(120))));
    LaunchServer();
    const std::string later = Send("LATER", CardRequest("QV_SALE", "30.16", "R703"));
    EXPECT_NE(later.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << later << Log();
    std::size_t reversals = 0;
    for (const std::string& message : host_->Details("message")) reversals += IsHostReversal(FromHex(message)) ? 1 : 0;
    EXPECT_EQ(reversals, 2u) << Log();
    EXPECT_NE(FirstRow().find(settled), std::string::npos) << FirstRow();
  }
}

constexpr TLateReadKill kLateReadKills[] = {
    {"LateApprovalBothKilled", R"({"approve": true, "slow_first": 1, "slow": 120, "approve_after_reversal": 30})", true,
     true},
    {"LateApprovalKdrComKilled", R"({"approve": true, "slow_first": 1, "slow": 120, "approve_after_reversal": 30})",
     true, false},
    {"NoAnswerToTheSaleBothKilled", R"({"approve": true, "silent": ["purchase"], "silent_first": 1})", false, true},
};

INSTANTIATE_TEST_SUITE_P(Kills, LateReadKillTest, ::testing::ValuesIn(kLateReadKills),
                         [](const ::testing::TestParamInfo<TLateReadKill>& info) { return std::string(info.param.name); });

TEST_F(UnansweredCallsTest, AModemHostThatNeverAnswersLeavesARowForEveryRequestItSaw) {
  InstallOverModem(THostFault::Silent);
  ExpectEachKindAgrees(THostFault::Silent, false);
}

TEST_F(UnansweredCallsTest, TheCarrierLostInTheMiddleOfTheApprovalLeavesARowForEveryRequestTheHostSaw) {
  InstallOverModem(THostFault::Cut);
  ExpectEachKindAgrees(THostFault::Cut, false);
}

}  // namespace
}  // namespace quorlen
