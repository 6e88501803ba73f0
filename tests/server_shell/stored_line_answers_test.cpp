// A request the stop interrupted after its lines' outcomes were stored is
// answered at start from the rows those lines' calls marked, whatever their
// link (a row naming another amount answers too, audited); a line whose
// outcome is nowhere leaves the request set aside as before; and only what the server itself wrote is answered: a
// hold in the clear or answers of another user are set aside unanswered.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "platform/system_root.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/request_file.h"
#include "server/loop/stale_request_files.h"
#include "tests/server_shell/held_requests_fixture.h"
#include "tests/support/audit_capture.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::TraceCapture;

const std::string kSale = "C1,CL,77,4111111111111111,1205,10.00\r\n";
const std::string kXmlSale =
    "<TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
    "<EXPIRATION>1205</EXPIRATION><AMOUNT>10.00</AMOUNT></TRANSACTION>";

// The terminal's own comma lines of a batch balance and a totals review.
const std::string kBalance = "QV_BALANCE,F,M1,1,10.00,0,0.00,0,0.00,0,0.00,1,001,C1\r\n";
const std::string kTotalsReview = "QV_TOT_REV,M1,C1\r\n";

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class StoredLineAnswersTest : public testing::HeldRequestsTest {
 protected:
  // The row a call of line `index` of the hold stored, marked with its line.
  void StoreRow(const std::string& hold, int index, const std::string& processor, const std::string& code,
                const std::string& cents, const std::string& approval = {}, const std::string& tranType = "1") {
    TQVTransactionValues row;
    row.QVPROCESSOR = processor;
    row.TRANTYPE = tranType;
    row.ACCOUNTX = "XXXXXXXXXXXX1111";
    row.AMT = cents;
    row.RESULTCODE = code;
    row.APPROVALCODE = approval;
    row.DESCRIPTION = code == kOutcomeUnknownCode ? EndedCallDescription() : "AP";
    TQVDatabase database;
    ASSERT_TRUE(database.InsertSpooledTransaction(row, ServerRowWriter(),
                                                  CallIdentityFor(Line(hold, index))));
  }

  int MoveStale() { return MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"); }

};

TEST_F(StoredLineAnswersTest, LinesWhoseOutcomeWasStoredAreAnsweredFromTheirRows) {
  const struct Case {
    const char* name;
    std::string hold;
    std::string request;
    const char* journal;
    std::string processor, code, cents, approval;
    const char* answer;   // its file, or null: set aside
    std::string wanted;   // in the answer
  } cases[] = {
      // The first line answered before the stop, the second's row stored after.
      {"approved", "a.hld", kSale + kSale, "\"YAP0001\"\r\n", "1", "000", "1000", "AB1234", "a.ans",
       "\"YAP0001\"\r\n\"YAB1234\"\r\n"},
      {"declined", "d.hld", kSale, nullptr, "1", "005", "1000", "", "d.ans", "\"N005 AP\"\r\n"},
      {"unknown", "u.hld", kSale, nullptr, "1", kOutcomeUnknownCode, "1000", "", "u.ans",
       "\"NUNK OUTCOME UNKNOWN - the program ended during the host call\"\r\n"},
      {"EFSNet", "x.QVHLD", "<QVTRANSACTION>" + kXmlSale + "</QVTRANSACTION>", nullptr, "2", "00", "1000", "987654",
       "x.QVA", "<RESULT_APPROVALCODE>987654</RESULT_APPROVALCODE>"},
      // The row is the line's by its identity: another amount is audited,
      // and the line still answered from the row.
      {"another amount", "m.hld", kSale, nullptr, "1", "000", "1001", "AB1234", "m.ans", "\"YAB1234\"\r\n"},
      // Gift rows as each gift link answers from them: FennickCom's codes,
      // the web link's, and a row of unknown outcome of either.
      {"gift through FennickCom", "g.hld", kSale, nullptr, "3", "0046", "1000+", "", "g.ans", "\"Y0046"},
      {"gift declined through FennickCom", "h.hld", kSale, nullptr, "3", "0014", "1000", "", "h.ans",
       "\"N0014 Account number not found (0014)\"\r\n"},
      {"gift declined over the web", "w.hld", kSale, nullptr, "3", "14", "1000", "", "w.ans",
       "\"N0014 Account not found\"\r\n"},
      {"gift of unknown outcome", "k.hld", kSale, nullptr, "3", kOutcomeUnknownCode, "1000", "", "k.ans",
       "\"NUNK OUTCOME UNKNOWN - the program ended during the host call\"\r\n"},
      // The second line's outcome is nowhere.
      {"no row", "n.hld", kSale + kSale, "\"YAP0001\"\r\n", "", "", "", "", nullptr, ""},
      // The clerk's own batch close as the terminal writes it, a comma line
      // whose answers a journal cannot tell apart: answered from its row all
      // the same, in its own form.
      {"batch balance in a comma line", "bb.hld", kBalance, nullptr, "1", kOutcomeUnknownCode, "0", "", "bb.ans",
       "\"NUNK OUTCOME UNKNOWN - the program ended during the host call\"\r\n"},
      {"totals review in a comma line", "tr.hld", kTotalsReview, nullptr, "1", "000", "0", "", "tr.ans", "\"Y"},
      // An XML request has one result a transaction: the one rebuilt, and
      // the one answered before the stop beside it.
      {"one XML transaction", "x1.QVHLD", "<QVTRANSACTION>" + kXmlSale + "</QVTRANSACTION>", nullptr, "1", "000",
       "1000", "AB1234", "x1.QVA", "<RESULT_APPROVALCODE>AB1234</RESULT_APPROVALCODE>"},
      {"second XML transaction", "x2.QVHLD", "<QVTRANSACTION>" + kXmlSale + kXmlSale + "</QVTRANSACTION>",
       "<TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS><RESULT_APPROVALCODE>AP0001</RESULT_APPROVALCODE>"
       "</TRANSACTION>\r\n",
       "1", "000", "1000", "AB1234", "x2.QVA", "<RESULT_APPROVALCODE>AB1234</RESULT_APPROVALCODE>"},
  };
  for (const Case& c : cases) {
    Hold(c.hold, c.request, c.journal);
    if (!c.processor.empty()) StoreRow(c.hold, c.journal != nullptr ? 1 : 0, c.processor, c.code, c.cents, c.approval);
  }
  TraceCapture trace;
  (void)MoveStale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = c.hold.substr(0, c.hold.find('.'));
    EXPECT_FALSE(FileExists(root_.File(kFolder + c.hold)));
    if (c.answer == nullptr) {
      EXPECT_TRUE(SetAside(c.hold));
      continue;
    }
    EXPECT_FALSE(SetAside(c.hold));
    const std::string answer = root_.Read(kFolder + std::string(c.answer));
    EXPECT_NE(answer.find(c.wanted), std::string::npos) << answer;
    EXPECT_EQ(Count(answer, "<TRANSACTION>"), Count(c.request, "<TRANSACTION>")) << answer;
    EXPECT_FALSE(FileExists(root_.File(kFolder + base + ".qvh")));
  }
  EXPECT_TRUE(trace.Contains("is answered from its stored row"));
  EXPECT_TRUE(trace.Contains("its stored row " ));
  EXPECT_TRUE(trace.Contains("names another amount; the line is answered from the row"));
}

// A request the stop came in the middle of, while its point of sale still
// waits: the lines after the one at the host, which never went, are answered
// "not sent" in the request's own form, whoever answered the lines before
// (its journal, or a row); once its point of sale gave up it is set aside as
// before; and one none of whose lines went is taken again whole.
TEST_F(StoredLineAnswersTest, LinesThatNeverWentAreAnsweredNotSentWhileThePointOfSaleWaits) {
  const std::string notSent = "\"N Server stopped before sending - not sent\"\r\n";
  // Its point of sale gave up on it: set aside as before.
  Hold("g.hld", kSale + kSale, "\"YAP0001\"\r\n");
  EXPECT_EQ(MoveStale(), 2);
  EXPECT_TRUE(SetAside("g.hld"));
  EXPECT_FALSE(FileExists(root_.File(kFolder + std::string("g.ans"))));

  const struct Case {
    const char* name;
    std::string hold;
    std::string request;
    const char* journal;
    bool row;            // line 1's row stored (approved, AB1234)
    const char* answer;  // its file
    std::string wanted;  // the whole answer (a comma file), or the not-sent text of an XML transaction
  } cases[] = {
      {"after a row", "r.hld", kSale + kSale + kSale, nullptr, true, "r.ans", "\"YAB1234\"\r\n" + notSent + notSent},
      {"after a journal", "j.hld", kSale + kSale, "\"YAP0001\"\r\n", false, "j.ans", "\"YAP0001\"\r\n" + notSent},
      {"XML after a journal", "x.QVHLD", "<QVTRANSACTION>" + kXmlSale + kXmlSale + "</QVTRANSACTION>",
       "<TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS><RESULT_APPROVALCODE>AP0001</RESULT_APPROVALCODE>"
       "</TRANSACTION>\r\n",
       false, "x.QVA", "Server stopped before sending - not sent"},
  };
  for (const Case& c : cases) {
    Hold(c.hold, c.request, c.journal);
    if (c.row) StoreRow(c.hold, 0, "1", "000", "1000", "AB1234");
  }
  // A request none of whose lines went is no request stopped in the middle.
  Hold("n.hld", kSale + kSale);
  TraceCapture trace;
  // Every hold was taken since the first moment: its point of sale waits.
  (void)MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History", 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FileExists(root_.File(kFolder + c.hold)));
    EXPECT_FALSE(SetAside(c.hold));
    const std::string answer = root_.Read(kFolder + std::string(c.answer));
    if (c.hold.find(".QVHLD") == std::string::npos) {
      EXPECT_EQ(answer, c.wanted);
    } else {
      EXPECT_EQ(Count(answer, "<TRANSACTION>"), 2u) << answer;
      EXPECT_EQ(Count(answer, c.wanted), 1u) << answer;
      EXPECT_LT(answer.find("AP0001"), answer.find(c.wanted)) << answer;
    }
  }
  EXPECT_TRUE(trace.Contains("line 2 never went to a host before the server stopped; it is answered not sent"));
  EXPECT_TRUE(trace.Contains("was interrupted after 1 of 3 lines went to a host; the 2 that never went are answered "
                             "not sent; its answer is put in place"));
  EXPECT_EQ(root_.Read(kFolder + std::string("n.req")), kSale + kSale);
  EXPECT_FALSE(FileExists(root_.File(kFolder + std::string("n.ans"))));
}

std::string Xml(const std::string& elements) {
  return "<QVTRANSACTION><TRANSACTION>" + elements + "</TRANSACTION></QVTRANSACTION>";
}

// The amount a row names is held against the request's only where the row
// can say it: a batch kind's row holds the batch's totals, and a request that
// names no amount (a gift replacement moves the balance it finds) has none to
// hold it against. A sale's row of another amount still warns.
TEST_F(StoredLineAnswersTest, OnlyAnAmountTheRowCanSayIsHeldAgainstTheRequests) {
  const std::string kGift = "<ACCOUNT>6035710000001234</ACCOUNT>";
  const struct Case {
    const char* name;
    std::string hold;
    std::string request;
    std::string processor, code, cents;
    bool warns;
  } cases[] = {
      {"batch balance", "bb.hld", kBalance, "1", "000", "123456", false},
      {"totals review", "tr.hld", kTotalsReview, "1", "000", "98765", false},
      {"force balance", "fb.QVHLD", Xml("<TRANSACTIONTYPE>QV_FORCE_BAL</TRANSACTIONTYPE><CLERK>C1</CLERK>"), "1",
       "000", "4321", false},
      {"gift batch close", "gb.QVHLD", Xml("<TRANSACTIONTYPE>GCBATCHCLOSE</TRANSACTIONTYPE><CLERK>C1</CLERK>"), "3",
       "0000", "5000", false},
      {"e-check deposit", "ed.QVHLD",
       Xml("<TRANSACTIONTYPE>ECHECK_DEPOSIT</TRANSACTIONTYPE><DEPOSIT_AUTHCOUNT>3</DEPOSIT_AUTHCOUNT>"
           "<DEPOSIT_AUTHAMOUNT>31.50</DEPOSIT_AUTHAMOUNT><CLERK>C1</CLERK>"),
       "1", "000", "3150", false},
      {"gift replacement", "gr.QVHLD",
       Xml("<TRANSACTIONTYPE>GCREPLACE</TRANSACTIONTYPE>" + kGift + "<ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>"),
       "2", "00", "2500", false},
      {"sale of its amount", "sa.hld", kSale, "1", "000", "1000", false},
      {"sale of another amount", "so.hld", kSale, "1", "000", "1001", true},
      {"gift redemption of another amount", "gs.QVHLD",
       Xml("<TRANSACTIONTYPE>GCREDEEM</TRANSACTIONTYPE>" + kGift + "<AMOUNT>5.00</AMOUNT>"), "3", "0000", "600",
       true},
  };
  for (const Case& c : cases) {
    Hold(c.hold, c.request);
    StoreRow(c.hold, 0, c.processor, c.code, c.cents, "AB1234");
  }
  TraceCapture trace;
  (void)MoveStale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = c.hold.substr(0, c.hold.find('.'));
    const std::string request = root_.File(kFolder + base + (c.hold.ends_with(".hld") ? ".req" : ".QVR"));
    EXPECT_TRUE(trace.Contains("Request file " + request + " line 1 is answered from its stored row"));
    EXPECT_EQ(trace.Contains("WARNING: Request file " + request + " line 1: its stored row"), c.warns);
  }
}

// A request of several EFSNet calls (a gift replacement or combination, a
// force the store holds no authorisation for, a completion of one completed
// before) leaves a row of each call
// under its line: the newest answers it. An approval that leads on to a
// further call is no outcome of the request: stopped there, it is answered
// as of unknown outcome.
TEST_F(StoredLineAnswersTest, ARequestOfSeveralCallsIsAnsweredFromItsLastCallsRow) {
  const std::string kReplace = Xml(
      "<TRANSACTIONTYPE>GCREPLACE</TRANSACTIONTYPE><ACCOUNT>6035710000001234</ACCOUNT>"
      "<ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>");
  const std::string kCombine = Xml(
      "<TRANSACTIONTYPE>GCCOMBINE</TRANSACTIONTYPE><ACCOUNT>6035710000001234</ACCOUNT>"
      "<ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>");
  const std::string kForce = Xml(
      "<TRANSACTIONTYPE>QV_FORCE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>1205</EXPIRATION>"
      "<AMOUNT>10.00</AMOUNT><ORIGINALAPPROVAL>123456</ORIGINALAPPROVAL>");
  const std::string inquiry = TQVDatabase::TranTypeCode("GiftCardBalanceInquiry");
  const std::string activate = TQVDatabase::TranTypeCode("GiftCardActivate");
  const std::string increase = TQVDatabase::TranTypeCode("GiftCardBalanceIncrease");
  const std::string deactivate = TQVDatabase::TranTypeCode("GiftCardDeactivate");
  const std::string voice = TQVDatabase::TranTypeCode("CreditCardVoiceAuthorize");
  const std::string settle = TQVDatabase::TranTypeCode("CreditCardSettle");
  const std::string voided = TQVDatabase::TranTypeCode("Void");
  struct Row {
    std::string type, code, cents;
  };
  const std::string between = "OUTCOME UNKNOWN - the program ended between the calls of the transaction";
  const std::string during = "OUTCOME UNKNOWN - the program ended during the host call";
  const struct Case {
    const char* name;
    std::string hold;
    std::string request;
    std::vector<Row> rows;  // in the order stored
    std::string wanted;
  } cases[] = {
      {"replacement killed in its inquiry", "r1.QVHLD", kReplace, {{inquiry, kOutcomeUnknownCode, ""}}, during},
      {"replacement stopped after its inquiry", "r2.QVHLD", kReplace, {{inquiry, "00", ""}}, between},
      {"replacement killed in its activation", "r3.QVHLD", kReplace,
       {{inquiry, "00", ""}, {activate, kOutcomeUnknownCode, "2500"}}, during},
      {"replacement stopped after its activation", "r4.QVHLD", kReplace,
       {{inquiry, "00", ""}, {activate, "00", "2500"}}, between},
      {"replacement whole", "r5.QVHLD", kReplace,
       {{inquiry, "00", ""}, {activate, "00", "2500"}, {deactivate, "00", "0"}},
       "<RESULT_SUCCESS>T</RESULT_SUCCESS>"},
      {"replacement whose activation was declined", "r6.QVHLD", kReplace,
       {{inquiry, "00", ""}, {activate, "05", "2500"}}, "<RESULT_SUCCESS>F</RESULT_SUCCESS>"},
      {"combination stopped after its increase", "c1.QVHLD", kCombine,
       {{inquiry, "00", ""}, {increase, "00", "2500"}}, between},
      {"combination whole", "c2.QVHLD", kCombine,
       {{inquiry, "00", ""}, {increase, "00", "2500"}, {deactivate, "00", "0"}},
       "<RESULT_SUCCESS>T</RESULT_SUCCESS>"},
      {"force stopped after its voice authorisation", "f1.QVHLD", kForce, {{voice, "00", "1000"}}, between},
      {"force killed in its settlement", "f2.QVHLD", kForce,
       {{voice, "00", "1000"}, {settle, kOutcomeUnknownCode, "1000"}}, during},
      {"force whole", "f3.QVHLD", kForce, {{voice, "00", "1000"}, {settle, "00", "1000"}},
       "<RESULT_SUCCESS>T</RESULT_SUCCESS>"},
      // A completion of an authorisation completed before voids that completion first.
      {"completion again stopped after the void of the earlier one", "f4.QVHLD", kForce, {{voided, "00", ""}},
       between},
      {"completion again whole", "f5.QVHLD", kForce, {{voided, "00", ""}, {settle, "00", "1000"}},
       "<RESULT_SUCCESS>T</RESULT_SUCCESS>"},
      // Its new settlement declined, the earlier one is made again: the
      // newest row alone does not say which stands.
      {"completion again declined, stopped before the earlier one was made again", "f6.QVHLD", kForce,
       {{voided, "00", ""}, {settle, "05", "1000"}}, between},
      {"completion again declined, stopped once the earlier one was made again", "f7.QVHLD", kForce,
       {{voided, "00", ""}, {settle, "05", "1000"}, {settle, "00", "2700"}}, between},
  };
  for (const Case& c : cases) {
    Hold(c.hold, c.request);
    for (const Row& row : c.rows) StoreRow(c.hold, 0, "2", row.code, row.cents, "AB1234", row.type);
  }
  (void)MoveStale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SetAside(c.hold));
    const std::string answer = root_.Read(kFolder + c.hold.substr(0, c.hold.find('.')) + ".QVA");
    EXPECT_NE(answer.find(c.wanted), std::string::npos) << answer;
    EXPECT_EQ(Count(answer, "<TRANSACTION>"), 1u) << answer;
  }
}

// A forged request: a hold in the clear (the server keeps every hold
// encrypted) or answers that another user wrote are never answered, however
// whole they look; they are set aside, traced and audited.
TEST_F(StoredLineAnswersTest, AHoldOrAnswersTheServerDidNotWriteAreSetAsideUnanswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave answers owned by another user";
  testing::AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  // A hold in the clear with whole answers.
  root_.Write(std::string(kFolder) + "f.hld", kSale);
  root_.Write(std::string(kFolder) + "f.qvh", "\"YAP0001\"\r\n");
  // A hold as the server keeps it, answers of a member of the group.
  Hold("o.hld", kSale, "\"YAP0001\"\r\n");
  ASSERT_EQ(::chown(root_.File(std::string(kFolder) + "o.qvh").c_str(), 64001, 64000), 0);
  TraceCapture trace;
  (void)MoveStale();
  SetSysEventLog(nullptr);
  for (const char* base : {"f", "o"}) {
    SCOPED_TRACE(base);
    EXPECT_FALSE(FileExists(root_.File(kFolder + std::string(base) + ".ans")));
    EXPECT_TRUE(SetAside(std::string(base) + ".hld"));
    EXPECT_TRUE(SetAside(std::string(base) + ".qvh"));
    const std::string text = "Request file " + root_.File(kFolder + std::string(base) + ".req") +
                             " was not left by this server";
    EXPECT_TRUE(trace.Contains(text)) << text;
    const auto audited = audit.Entries();
    EXPECT_TRUE(std::any_of(audited.begin(), audited.end(), [&](const TEventLogEntry& e) {
      return std::any_of(e.strings.begin(), e.strings.end(),
                         [&](const std::string& s) { return s.find(text) != std::string::npos; });
    })) << text;
  }
}

// The card-data key not to be had at the start (the key service slow or
// busy past every wait): the server's own holds cannot be told from another
// user's, so none is answered, set aside or taken again; each stays held,
// with its answers so far and a whole answer left ready, and the next start
// that has the key answers them.
TEST_F(StoredLineAnswersTest, WithoutTheKeyHeldRequestsStayHeldForTheNextStart) {
  Hold("w.hld", kSale, "\"YAP0001\"\r\n");  // every line answered
  Hold("b.hld", kSale + kSale, "\"YAP0001\"\r\n");  // the second line's row stored
  StoreRow("b.hld", 1, "1", "000", "1000", "AB1234");
  Hold("r.hld", kSale, "\"YAP0001\"\r\n");  // its whole answer left ready
  const std::string ready = ReadyAnswerPath(root_.File(kFolder + std::string("r.ans")));
  ASSERT_TRUE(WriteFileAtomic(ready, "\"YAP0001\"\r\n"));
  const char* const kept[] = {"w.hld", "w.qvh", "b.hld", "b.qvh", "r.hld", "r.qvh"};
  {
    // The key is asked for again, of a port nobody answers on.
    testing::ClosedPort nobody;
    ASSERT_NE(nobody.Port(), 0);
    ASSERT_EQ(::setenv(KeyServicePortVariable, std::to_string(nobody.Port()).c_str(), 1), 0);
    AllowBuiltInKeyWithoutServiceForTesting(false);
    RearmKeyFetch();
    TraceCapture trace;
    EXPECT_EQ(MoveStale(), 0);
    AllowBuiltInKeyWithoutServiceForTesting(true);
    RearmKeyFetch();
    ::unsetenv(KeyServicePortVariable);
    for (const char* name : kept) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(FileExists(root_.File(kFolder + std::string(name))));
      EXPECT_FALSE(SetAside(name));
    }
    EXPECT_TRUE(FileExists(ready));
    for (const char* base : {"w", "b", "r"}) {
      SCOPED_TRACE(base);
      EXPECT_FALSE(FileExists(root_.File(kFolder + std::string(base) + ".ans")));
      EXPECT_FALSE(FileExists(root_.File(kFolder + std::string(base) + ".req")));
      EXPECT_TRUE(trace.Contains("ERROR: Request file " + root_.File(kFolder + std::string(base)) + " stays held: "));
    }
  }
  // The key back: every one is answered as the stop left it.
  EXPECT_EQ(MoveStale(), 0);
  EXPECT_EQ(root_.Read(kFolder + std::string("w.ans")), "\"YAP0001\"\r\n");
  EXPECT_EQ(root_.Read(kFolder + std::string("b.ans")), "\"YAP0001\"\r\n\"YAB1234\"\r\n");
  EXPECT_EQ(root_.Read(kFolder + std::string("r.ans")), "\"YAP0001\"\r\n");
  for (const char* name : kept) EXPECT_FALSE(FileExists(root_.File(kFolder + std::string(name)))) << name;
}

}  // namespace
}  // namespace quorlen
