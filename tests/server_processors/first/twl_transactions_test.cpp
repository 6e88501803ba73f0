// The first-processor link in process: the argument conventions, the answers
// read from the stored row, the duplicate override, the time-out reversal,
// the look-ups of voids, forces and completions, and the failures.
#include "tests/server_processors/first/twl_transactions_fixture.h"

#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/reports/report_detail_items.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/original_rule.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/clock.h"

namespace quorlen::testing {
namespace {

// Each case changes a fresh sale, runs the operation its type names and checks the single call
// noted. The answer is an approval, so a case that fails does so by its arguments and not by its
// outcome.
TEST_F(TWLTransactionsTest, ArgumentsFollowTheRecord) {
  struct Case {
    const char* name;
    std::function<void(TQVTran&)> change;
    std::function<void(const Sent&)> check;
    // Chooses the operation to run; cases that leave it out are purchases.
    int type = ttPurchase;
  };
  const std::vector<Case> cases = {
      {"cents and the default receipt",
       [](TQVTran&) {},
       [](const Sent& s) {
         EXPECT_EQ(s.amount, 1050);
         EXPECT_EQ(s.receipt, "QUORLEN");
         EXPECT_EQ(s.keyed, kComTrue);
         // A keyed sale of a merchant marked R still counts as card present; only the mail-order
         // case below turns that off.
         EXPECT_EQ(s.present, kComTrue);
         EXPECT_EQ(s.isOverride, kComFalse);
         EXPECT_EQ(s.bankId, "BANK-1");
       }},
      {"a long receipt loses its blanks and is cut to 16",
       [](TQVTran& t) { t.RECEIPT = "12 34 5678901234567890"; },
       [](const Sent& s) {
         // Without blanks the receipt has 20 digits, 12345678901234567890, of which the first 16
         // are sent. The second user text keeps it whole, blanks included.
         EXPECT_EQ(s.receipt, "1234567890123456");
         EXPECT_EQ(s.user2, "12 34 5678901234567890");
       }},
      {"a six-character clerk is sent as its last four and whole as user text",
       [](TQVTran& t) { t.CLERK = "ABCDEF"; },
       [](const Sent& s) {
         // The clerk id holds four characters, so ABCDEF becomes CDEF, and the first user text
         // keeps the full name.
         EXPECT_EQ(s.clerkId, "CDEF");
         EXPECT_EQ(s.user1, "ABCDEF");
       }},
      {"a keyed sale without ZIP gets the default ZIP", [](TQVTran&) {},
       [](const Sent& s) { EXPECT_EQ(s.zip, "55555"); }},
      {"a ZIP loses its dashes", [](TQVTran& t) { t.ZIP = "12345-6789"; },
       [](const Sent& s) { EXPECT_EQ(s.zip, "123456789"); }},
      {"a swiped sale sends no ZIP",
       [](TQVTran& t) {
         t.KEYED = false;
         t.TRACK = "%B4111111111111111^CARD/TEST^27121010000000000000?;4111111111111111=27121010000000000000?";
       },
       [](const Sent& s) {
         // The default ZIP is for keyed sales; a swiped one must not pick it up.
         EXPECT_EQ(s.zip, "");
         EXPECT_EQ(s.keyed, kComFalse);
         EXPECT_FALSE(s.track.empty());
       }},
      {"a mail-order merchant's sale is keyed, not present and without its track",
       [](TQVTran& t) {
         // This folder belongs to the merchant marked M. Its market type overrules the record,
         // which says swiped and brings a track.
         t.REQUESTFOLDER = "C:\\SHOP2";
         t.KEYED = false;
         t.TRACK = ";4111111111111111=27121010000000000000?";
       },
       [](const Sent& s) {
         EXPECT_EQ(s.keyed, kComTrue);
         EXPECT_EQ(s.present, kComFalse);
         EXPECT_EQ(s.track, "");
         EXPECT_EQ(s.bankId, "BANK-2");
       }},
      {"a request's bank id gives way to the merchant list's",
       [](TQVTran& t) {
         // The merchant id also wins over the folder, which is still that of the first merchant.
         t.MERCHANTID = "MID-2";
         t.BANKID = "OTHER";
       },
       [](const Sent& s) { EXPECT_EQ(s.bankId, "BANK-2"); }},
      {"a return of -12.34 is sent as 1234",
       [](TQVTran& t) { t.AMOUNT = "-12.34"; },
       [](const Sent& s) {
         EXPECT_EQ(s.method, "CCReturnReq");
         // The sign is dropped, because the method itself says that money goes back.
         EXPECT_EQ(s.amount, 1234);
       },
       ttReturn},
      {"a pre-authorisation sends no receipt",
       [](TQVTran& t) { t.RECEIPT = "R-77"; },
       [](const Sent& s) {
         // The receipt is not lost: it travels in the second user text only.
         EXPECT_EQ(s.method, "CCPreAuthReq");
         EXPECT_EQ(s.receipt, "");
         EXPECT_EQ(s.user2, "R-77");
       },
       ttPreAuth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls are cleared for each case, but stored rows are not. Each case therefore also relies on
    // the link taking the row its own call has just stored.
    retail_->calls.clear();
    retail_->answers = {Stores("000")};
    TQVTran tran = Sale();
    c.change(tran);
    if (c.type == ttReturn) {
      link_->ReturnTransaction(tran, false, retail_);
    } else if (c.type == ttPreAuth) {
      link_->PreAuthTransaction(tran, retail_);
    } else {
      link_->PurchaseTransaction(tran, false, retail_);
    }
    // Stops the test here, since the check below reads the first element.
    ASSERT_EQ(retail_->calls.size(), 1U);
    c.check(retail_->calls[0]);
    EXPECT_TRUE(tran.RESULT_SUCCESS);
  }
  // The texts are matched letter for letter: two blanks stand before H00 for the purchase and the
  // pre-authorisation, one for the return. A change of wording in the link shows up here.
  EXPECT_TRUE(trace_.Contains("CCPurchaseReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("CCPurchaseReq return code:  H00"));
  EXPECT_TRUE(trace_.Contains("CCReturnReq return code: H00"));
  EXPECT_TRUE(trace_.Contains("CCPreAuthReqReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("CCPreAuthReqReq return code:  H00"));
}

// The approval code, item and batch shown to the client come from the database row and not from
// the text the call returns. Each case gives one stored row, or a failing status without a row,
// and the record it must lead to.
TEST_F(TWLTransactionsTest, AnswersComeFromTheStoredRow) {
  struct Case {
    Answer answer;
    bool approved;
    const char* approval;
    const char* description;
  };
  // Approval codes are padded to six places, so AB123 gains a blank, and an empty one becomes
  // 000000. A decline shows the result code in its place. A failed call shows H and the low part
  // of its status in decimal, so 0x80040005 gives H05.
  const std::vector<Case> cases = {
      {Stores("0NC", "AB123"), true, "AB123 ", "Approved"},
      {Stores("0P1", "654321"), true, "654321", "Approved"},
      {Stores("000", ""), true, "000000", "Approved"},
      {Stores("005", "", "DECLINED"), false, "005", "DECLINED"},
      {Status(static_cast<HRESULT>(0x80040005)), false, "H05", "No extended error description available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.approval);
    retail_->answers = {c.answer};
    TQVTran tran = Sale();
    link_->PurchaseTransaction(tran, false, retail_);
    EXPECT_EQ(tran.RESULT_SUCCESS, c.approved);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, c.approval);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    // The values 17 and 4 are those that Stores puts in its row. Declined records are not checked
    // for them.
    if (c.approved) {
      EXPECT_EQ(tran.RESULT_ITEMNO, "17");
      EXPECT_EQ(tran.RESULT_BATCHNO, "4");
      EXPECT_FALSE(tran.QVID.empty());
    }
  }
  EXPECT_TRUE(trace_.Contains("Result: 005 DECLINED"));
  EXPECT_TRUE(trace_.Contains("Result :  H05 - No extended error description available"));
}

TEST_F(TWLTransactionsTest, ADuplicateIsSentOnceMoreAsOverrideOnlyWhenDuplicatesAreAccepted) {
  // The order matters: trace_ keeps its lines over both rounds, so the round that expects no
  // override text has to come first.
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    Settings(accept);
    retail_->calls.clear();
    // A second "AP DUPE" to the override is not retried either.
    retail_->answers = {Stores("005", "", "AP DUPE"), Stores("005", "", "AP DUPE"), Stores("000")};
    TQVTran tran = Sale();
    link_->PurchaseTransaction(tran, false, retail_);
    // With duplicates refused, the first answer ends the sale. With duplicates accepted, the
    // second answer ends it, and the approval queued third must stay unused.
    ASSERT_EQ(retail_->calls.size(), accept ? 2U : 1U);
    EXPECT_EQ(retail_->calls.back().isOverride, accept ? kComTrue : kComFalse);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "AP DUPE");
    EXPECT_EQ(trace_.Contains("Overriding AP DUPE to accept duplicate transction"), accept);
    EXPECT_EQ(trace_.Contains("CCPurchaseReq (Override) - Contacting Processor..."), accept);
  }
  // The return overrides as well.
  retail_->calls.clear();
  // The setting from the last round still accepts duplicates, so this return is sent twice and
  // takes the approval.
  retail_->answers = {Stores("005", "", "AP DUPE"), Stores("000")};
  TQVTran tran = Sale();
  link_->ReturnTransaction(tran, false, retail_);
  ASSERT_EQ(retail_->calls.size(), 2U);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
}

// Over IP/SSL with no modem back-up the reversal goes at once; where the
// time-out moved the link to its modem back-up, it is left due to the
// reversals due (which bring IP back for it), and the clerk is told so.
TEST_F(TWLTransactionsTest, ASaleTimedOutOverIpSslIsReversedAndStaysDeclined) {
  // The low part is 0x20, which is 32, so the record shows H32.
  const HRESULT timedOut = static_cast<HRESULT>(0x80040020);
  struct Case {
    const char* commType;
    const char* ipType;
    const char* zip;
    // Both the type noted as due in the sale's row and the type expected in the reversal call.
    int reversalType;  // -1: none
    const char* reversalAnswer = "000";
    // Empty means no modem back-up, the condition for a reversal that goes at once.
    const char* secondary = "";
  };
  // The keyed sale without a ZIP code goes with the store's default one, so
  // its reversal is of the type of a sale with one, as the row notes it due.
  const std::vector<Case> cases = {
      {"IP", "IPSSL", "", 2},
      {"IP", "IPSSL", "55401", 2},
      {"IP", "IPVPN", "", -1},
      {"MODEM", "IPSSL", "", -1},
      {"IP", "IPSSL", "", 2, "005"},
      {"IP", "IPSSL", "", 2, "000", "MODEM"},
  };
  // Collects entries over all the cases, which is why the search below filters by action code.
  const AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  // The log is a local object, so the pointer has to be taken back before the test ends.
  SetSysEventLog(&eventLog);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + " " + c.ipType + " " + c.zip + " " + c.reversalAnswer + " " + c.secondary);
    // Written anew for each case, since a time-out with a back-up changes the primary type on
    // disk.
    Settings(false, c.commType, c.ipType, c.secondary);
    retail_->calls.clear();
    waited_.clear();
    // Empty text makes Unanswered store a row without a note of a reversal due.
    const std::string due = c.reversalType < 0 ? "" : std::to_string(c.reversalType);
    const std::string reversalAnswer = c.reversalAnswer;
    // The second answer stands for the host's reply to the reversal. It stores no row, so the
    // sale's row stays the newest one, which the queries below rely on.
    retail_->answers = {Unanswered(timedOut, "Connection Timed out", due), [reversalAnswer](std::string& out) {
                          out = reversalAnswer;
                          return S_OK;
                        }};
    TQVTran tran = Sale();
    tran.ZIP = c.zip;
    link_->PurchaseTransaction(tran, false, retail_);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "H32");
    if (c.reversalType < 0) {
      // Other link types get neither a reversal nor the pause before it.
      EXPECT_EQ(retail_->calls.size(), 1U);
      EXPECT_TRUE(waited_.empty());
      continue;
    }
    if (std::string(c.secondary) == "MODEM") {
      // The time-out switched the link to the modem: nothing goes back over it.
      EXPECT_EQ(TVSKKDRini().CommTypePrimary, "MODEM");
      EXPECT_EQ(retail_->calls.size(), 1U);
      EXPECT_TRUE(waited_.empty());
      EXPECT_TRUE(tran.RESULT_DESCRIPTION.ends_with(std::string("; ") + kReversalDueNote)) << tran.RESULT_DESCRIPTION;
      TQVDatabase database;
      // The highest QVID is the sale's row, stored by the unanswered call.
      database.Exec("select DESCRIPTION from QVTRANSACTION order by QVID desc limit 1");
      ASSERT_TRUE(database.Next());
      EXPECT_EQ(ReadReversalNote(database.Column(1).AsString()).State, TReversalState::Due);
      continue;
    }
    ASSERT_EQ(retail_->calls.size(), 2U);
    const Sent& reversal = retail_->calls[1];
    EXPECT_EQ(reversal.method, "CCParReversalReq");
    EXPECT_EQ(reversal.reversalType, c.reversalType);
    // The whole 10.50 is taken back: the amount is 1050 and nothing stays authorised.
    EXPECT_EQ(reversal.amount, 1050);
    EXPECT_EQ(reversal.authAmount, 0);
    EXPECT_EQ(reversal.user2, "QUORLEN");
    ASSERT_EQ(waited_.size(), 1U);
    // The link asks for five seconds before it sends the reversal; the replaced Wait notes them
    // without sleeping.
    EXPECT_EQ(waited_[0], std::chrono::milliseconds(5000));
    // H00 says only that the call went through. Whether the host took the sale back is in the
    // action code, 000 or 005, checked next.
    EXPECT_TRUE(trace_.Contains("CCParReversalReq return code: H00"));
    // One side has to be a std::string, or the comparison would be of two pointers.
    const bool approved = c.reversalAnswer == std::string("000");
    EXPECT_TRUE(trace_.Contains("answered with action code \"" + reversalAnswer + "\""));
    // The trace and the audit name the reversal as its row's note does, never by the host's type number.
    const std::string named = std::string("The sale's ") + (c.reversalType == 2 ? "AVS reversal" : "reversal") + " (";
    EXPECT_TRUE(trace_.Contains(named)) << named;
    EXPECT_FALSE(trace_.Contains("of type"));
    // The answer says the host took the sale back, or declined to; the
    // sale's row, what the host made of it.
    EXPECT_TRUE(tran.RESULT_DESCRIPTION.ends_with(approved ? "; reversal approved" : "; reversal declined"))
        << tran.RESULT_DESCRIPTION;
    TQVDatabase database;
    // Read after the operation, so it shows how the reversal changed the note that Unanswered had
    // stored as due.
    database.Exec("select DESCRIPTION from QVTRANSACTION order by QVID desc limit 1");
    ASSERT_TRUE(database.Next());
    EXPECT_TRUE(database.Column(1).AsString().ends_with(
        "; " + (approved ? ReversedNote() : ReversalDeclinedNote(reversalAnswer))))
        << database.Column(1).AsString();
    // A reversal the host took is audited as information, a refused one as an error.
    int reversalEntries = 0;
    int namedEntries = 0;
    for (const TEventLogEntry& entry : audit.Entries()) {
      // The third text names the call and the fourth holds the message. Requiring the quoted
      // action code keeps a case that expects 005 from judging the 000 entries of earlier cases.
      if (entry.strings.size() < 4 || entry.strings[2] != "CCParReversalReq" ||
          entry.strings[3].find("\"" + reversalAnswer + "\"") == std::string::npos) {
        continue;
      }
      ++reversalEntries;
      EXPECT_EQ(entry.type, approved ? TEventType::Information : TEventType::Error);
      // Counts only messages that begin with the expected name; a match further on gives another
      // position than 0.
      namedEntries += entry.strings[3].rfind(named, 0) == 0;
    }
    // At least one, not exactly one, because entries of earlier cases with the same action code
    // are still in the capture.
    EXPECT_GE(reversalEntries, 1);
    EXPECT_GE(namedEntries, 1) << named;
  }
  // Done before eventLog goes out of scope, so that no later log call reaches a destroyed object.
  SetSysEventLog(nullptr);
}

// Result code 000 is not enough for a partial reversal. Both rounds store it, and the acquirer
// reference data decides: e00 is approved, e05 is not.
TEST_F(TWLTransactionsTest, APartialReversalOfTypeZeroIsReadFromItsRow) {
  for (const auto& [issuer, approved] : {std::pair{"e00", true}, std::pair{"e05", false}}) {
    retail_->answers = {Stores("000", "778899", "REVERSED", issuer)};
    TQVTran tran = Sale();
    TTWLRetailTransactions::TReversal reversal;
    // The amounts of TReversal are cents as text, unlike the record's AMOUNT, which is in dollars.
    reversal.newAmount = "900";
    reversal.authAmount = "1050";
    reversal.clerk = "CLERK7";
    EXPECT_EQ(link_->PartialReversalTransaction(tran, retail_, reversal), approved);
    // A refused reversal passes on the description from the row; an approved one gets the link's
    // own word.
    EXPECT_EQ(tran.RESULT_DESCRIPTION, approved ? "Approved" : "REVERSED");
    EXPECT_EQ(retail_->calls.back().amount, 900);
    EXPECT_EQ(retail_->calls.back().authAmount, 1050);
    // The local server takes a clerk id of four characters at most; the clerk
    // goes whole into the row's user text.
    EXPECT_EQ(retail_->calls.back().clerkId, "ERK7");
    EXPECT_EQ(retail_->calls.back().user1, "CLERK7");
    // The type was not set above, so this is the default of TReversal.
    EXPECT_EQ(retail_->calls.back().reversalType, 0);
  }
}

TEST_F(TWLTransactionsTest, ASuccessWithoutANewRowIsDeclinedTracedAndAudited) {
  const AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  // Leaves an approved row in the database, so the next sale has an older row it could wrongly
  // take for its own.
  retail_->answers = {Stores("000", "111111")};
  TQVTran first = Sale();
  link_->PurchaseTransaction(first, false, retail_);
  EXPECT_TRUE(first.RESULT_SUCCESS);

  // Success with no row stored: the link must notice that nothing new has come in.
  retail_->answers = {Status(S_OK)};
  TQVTran tran = Sale("20.00");
  link_->PurchaseTransaction(tran, false, retail_);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, kResultNotRecorded);
  // The approval code of the first sale must not turn up in the second.
  EXPECT_NE(tran.RESULT_APPROVALCODE, "111111");
  EXPECT_TRUE(trace_.Contains(std::string("ERROR: CCPurchaseReq- ") + kResultNotRecorded));
  bool audited = false;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      if (text.find(kResultNotRecorded) != std::string::npos) {
        audited = true;
        // The entry that reports the missing row must do so without the full card number.
        EXPECT_EQ(text.find(kCard), std::string::npos);
      }
    }
  }
  EXPECT_TRUE(audited);
  // eventLog is local to this test, so the global pointer is cleared before it is destroyed.
  SetSysEventLog(nullptr);
}

TEST_F(TWLTransactionsTest, FailuresInsideAnOperationDeclineItsRecord) {
  // An amount beyond the 32-bit argument is never sent, nor wrapped.
  TQVTran tooLarge = Sale("30000000.00");
  // 30000000.00 is 3000000000 cents, above the 32-bit limit of 2147483647, so the operation has to
  // stop before it makes the call.
  link_->PurchaseTransaction(tooLarge, false, retail_);
  EXPECT_TRUE(retail_->calls.empty());
  EXPECT_FALSE(tooLarge.RESULT_SUCCESS);
  // The client is told that nothing was sent, which tells this failure apart from one of unknown
  // outcome.
  EXPECT_EQ(tooLarge.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  EXPECT_TRUE(trace_.Contains("ERROR: PurchaseTransaction- "));

  // A throwing call, after an approval held by the record from before.
  retail_->answers = {[](std::string&) -> HRESULT { throw std::runtime_error("broken pipe"); }};
  TQVTran tran = Sale();
  // The record comes in looking approved. The failure has to overwrite both fields, or the old
  // approval would be taken for the answer.
  tran.RESULT_SUCCESS = true;
  tran.RESULT_DESCRIPTION = "Approved";
  link_->ReturnTransaction(tran, false, retail_);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  EXPECT_TRUE(trace_.Contains("ERROR: ReturnTransaction- broken pipe"));

  // No local server object at all.
  TQVTran noServer = Sale();
  // A null server object ends as a declined record and not as an exception in the caller.
  link_->PreAuthTransaction(noServer, nullptr);
  EXPECT_EQ(noServer.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
}

// Empty, malformed and too large text all give 0, so a caller cannot tell them from a real zero by
// the value alone. The trace line for 12a shows how a malformed number is reported.
TEST_F(TWLTransactionsTest, IntegersFromTextAreReadOrTracedAsZero) {
  EXPECT_EQ(TTWLRetailTransactions::StrToLong(""), 0);
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("1234"), 1234);
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("-5"), -5);
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("12a"), 0);
  EXPECT_TRUE(trace_.Contains("ERROR: StrToLong- '12a' is not a valid integer value"));
  // Above 2147483647: the result is 0 and not a wrapped number.
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("99999999999"), 0);
}

// ---- Void, force, completion and adjustment ---------------------------------

// A stored row of the first processor, as KdrCom's writer leaves it: an
// approved keyed VISA sale of $12.50 of the first merchant, stored now.
TQVTransactionValues EarlierRow(const std::string& type = "1", const std::string& cents = "1250",
                                const std::string& item = "21") {
  TQVTransactionValues v;
  v.QVPROCESSOR = "1";
  // The types used in these tests are 1 for a sale, 6 for a void, 7 for a pre-authorisation, 8 for
  // a partial reversal, 12 for a completion and 100 for a debit sale.
  v.TRANTYPE = type;
  v.ACCOUNT = kCard;
  v.ACCOUNTX = MaskAccount(kCard);
  v.ACCOUNTENTRY = "K";
  v.EXPYYMM = "2712";
  // Cents as text, so 1250 is the $12.50 that the tests give as 12.50 in AMOUNT.
  v.AMT = cents;
  v.RESULTCODE = "000";
  v.APPROVALCODE = "PA0001";
  v.ITEMNO = item;
  v.BATCHNO = "4";
  // A void that finds this row sends its entry mode on, which shows a test whether the row was
  // really used.
  v.POSENTRYMODE = "90";
  v.MERCHANTID = "MID-1";
  v.BANKID = "BANK-1";
  v.RECEIPTNO = "R1";
  v.RECEIPTNO_RAW = "R1";
  // The look-up of a void does not go back beyond two days, so a fixed date would make these rows
  // impossible to find.
  v.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd hh:nn:ss", LocalNow());
  return v;
}

// The assertion leaves only this helper. A failed insert marks the test as failed, but the lines
// after Store still run.
void Store(const TQVTransactionValues& v) { ASSERT_TRUE(TQVDatabase().InsertTransaction(v)); }

// Each case fills the table, changes a void of $12.50 with receipt R1 and says which item must
// reach the host. Where no row matches and the record brings no item number, the void is refused
// on the spot.
TEST_F(TWLTransactionsTest, AVoidFindsItsSaleOrIsDeclinedWithoutAHostCall) {
  struct Case {
    const char* name;
    std::vector<TQVTransactionValues> rows;
    std::function<void(TQVTran&)> change;
    ComLong item;  // -1: no host call
    const char* posEntryMode;
  };
  // Returns a changed copy, so that a case can describe its row inside the list.
  auto with = [](TQVTransactionValues v, const std::function<void(TQVTransactionValues&)>& f) {
    f(v);
    return v;
  };
  // An item number in the record is sent even if no row matches, with an empty entry mode. Amounts
  // are compared in cents: 12.5 is 1250 and so misses a row of 125. After a partial reversal to
  // $12.50, the void must carry item 31 of the $15.00 sale, since the reversal row has no item. A
  // quote in the account or receipt is matched as plain text and finds nothing.
  const std::vector<Case> cases = {
      {"its sale", {EarlierRow()}, [](TQVTran&) {}, 21, "90"},
      {"nothing and no item number", {}, [](TQVTran&) {}, -1, ""},
      {"nothing but an item number", {}, [](TQVTran& t) { t.ITEMNO = "55"; }, 55, ""},
      {"a sale approved with 0P1", {with(EarlierRow(), [](auto& v) { v.RESULTCODE = "0P1"; })}, [](TQVTran&) {}, 21,
       "90"},
      {"a sale approved with 006", {with(EarlierRow(), [](auto& v) { v.RESULTCODE = "006"; })}, [](TQVTran&) {}, 21,
       "90"},
      {"not a sale approved with 0NC", {with(EarlierRow(), [](auto& v) { v.RESULTCODE = "0NC"; })}, [](TQVTran&) {},
       -1, ""},
      {"a sale older than 2 days given its item number",
       {with(EarlierRow(), [](auto& v) { v.DATE_TIME_LOCAL = "2020-01-01 10:00:00"; })},
       [](TQVTran& t) { t.ITEMNO = "21"; }, 21, ""},
      {"a partially reversed sale gives the row before the reversal",
       {EarlierRow("1", "1500", "31"), with(EarlierRow("8", "1250", ""), [](auto& v) { v.RESULTCODE = "006"; })},
       [](TQVTran&) {}, 31, "90"},
      {"a debit sale is not found", {EarlierRow("100")}, [](TQVTran&) {}, -1, ""},
      {"12.5 finds its row of 12.50", {EarlierRow()}, [](TQVTran& t) { t.AMOUNT = "12.5"; }, 21, "90"},
      {"12.5 does not find a row of 1.25", {EarlierRow("1", "125")}, [](TQVTran& t) { t.AMOUNT = "12.5"; }, -1, ""},
      {"another card's sale is not found",
       {with(EarlierRow(), [](auto& v) { v.ACCOUNT = "4000000000001111"; })}, [](TQVTran&) {}, -1, ""},
      {"an account holding a quote finds nothing", {EarlierRow()},
       [](TQVTran& t) { t.ACCOUNT = "4111'1111111111"; }, -1, ""},
      {"a receipt holding a quote finds nothing", {EarlierRow()}, [](TQVTran& t) { t.RECEIPT = "R1' or '1'='1"; }, -1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the sale of an earlier case could answer the look-up of this one.
    TQVDatabase().Exec("delete from qvtransaction");
    for (const auto& row : c.rows) Store(row);
    retail_->calls.clear();
    // Queued for the refused cases too: a void sent by mistake would then be approved and fail the
    // checks.
    retail_->answers = {Stores("000")};
    TQVTran tran = Sale("12.50");
    tran.TRANSACTIONTYPE = ttVoidSale;
    // The receipt of EarlierRow, so the unchanged record fits the unchanged row.
    tran.RECEIPT = "R1";
    c.change(tran);
    link_->VoidTransaction(tran, retail_);
    if (c.item < 0) {
      EXPECT_TRUE(retail_->calls.empty());
      EXPECT_FALSE(tran.RESULT_SUCCESS);
      // The link's own refusal code, as no host was asked.
      EXPECT_EQ(tran.RESULT_APPROVALCODE, "0QV");
      EXPECT_EQ(tran.RESULT_DESCRIPTION,
                "Void Sale - Unable to locate ItemNo for item.  Void item using Quorlen Client.");
      continue;
    }
    ASSERT_EQ(retail_->calls.size(), 1U);
    EXPECT_EQ(retail_->calls[0].method, "CCVoidReq");
    EXPECT_EQ(retail_->calls[0].itemNo, c.item);
    EXPECT_EQ(retail_->calls[0].posEntryMode, c.posEntryMode);
    EXPECT_TRUE(tran.RESULT_SUCCESS);
  }
  EXPECT_TRUE(trace_.Contains("Result : Void Sale - Unable to locate ItemNo for item."));
  EXPECT_TRUE(trace_.Contains("CCVoidReq - Contacting Processor..."));
}

TEST_F(TWLTransactionsTest, AnAdjustmentSendsItsNewAmountForItsItem) {
  // The sale that the first case has to find: $12.50, receipt R1, item 21.
  Store(EarlierRow());
  struct Case {
    const char* itemNo;
    const char* amount;
    ComLong item;  // -1: declined without a call
  };
  // AMOUNT finds the original and AMOUNT2 is the new amount. With no item given, 12.50 leads to
  // item 21. A given 77 is sent as it is, although the stored row has 21. Nothing fits 99.00, so
  // that one is declined.
  for (const Case& c : {Case{"", "12.50", 21}, Case{"77", "12.50", 77}, Case{"", "99.00", -1}}) {
    SCOPED_TRACE(c.item);
    retail_->calls.clear();
    retail_->answers = {Stores("000")};
    TQVTran tran = Sale(c.amount);
    tran.RECEIPT = "R1";
    tran.ITEMNO = c.itemNo;
    tran.AMOUNT2 = "15.00";
    link_->AdjustmentTransaction(tran, retail_);
    if (c.item < 0) {
      EXPECT_TRUE(retail_->calls.empty());
      EXPECT_EQ(tran.RESULT_APPROVALCODE, "0QV");
      continue;
    }
    ASSERT_EQ(retail_->calls.size(), 1U);
    EXPECT_EQ(retail_->calls[0].itemNo, c.item);
    // The new $15.00 goes into both amount arguments; the old amount is used for the look-up
    // alone.
    EXPECT_EQ(retail_->calls[0].amount, 1500);
    EXPECT_EQ(retail_->calls[0].amount2, 1500);
  }
}

TEST_F(TWLTransactionsTest, AForceBecomesACompletionOfItsPreAuthorisation) {
  // Without a pre-authorisation: a plain force with nothing authorised.
  retail_->answers = {Stores("000")};
  // The table has no pre-authorisation yet, so the approval code PA0001 finds nothing and goes out
  // as the record gives it.
  TQVTran plain = Sale("12.50");
  plain.ORIGINALAPPROVAL = "PA0001";
  link_->ForceTransaction(plain, false, retail_);
  ASSERT_EQ(retail_->calls.size(), 1U);
  EXPECT_EQ(retail_->calls[0].method, "CCForceReq");
  EXPECT_EQ(retail_->calls[0].authAmount, 0);
  EXPECT_EQ(retail_->calls[0].posEntryMode, "");
  EXPECT_EQ(retail_->calls[0].approval, "PA0001");

  // Asked to look the approval up, with no pre-authorisation: declined, no call.
  retail_->calls.clear();
  TQVTran lookUp = Sale("12.50");
  // Without this flag the missing pre-authorisation leads to a plain force, as above; with it, the
  // operation is refused.
  lookUp.LOCATEPREAUTH = true;
  lookUp.RECEIPT = "R1";
  link_->ForceTransaction(lookUp, false, retail_);
  EXPECT_TRUE(retail_->calls.empty());
  EXPECT_EQ(lookUp.RESULT_DESCRIPTION,
            "Force - Unable to locate original Pre-Auth approval number.  Force using Quorlen Client.");

  // A swiped VISA pre-authorisation of $20.00 of the second merchant: the
  // keyed completion of $12.50 is sent present for $20.00, then reduced.
  auto pre = EarlierRow("7", "2000", "40");
  // Swiped in the stored row, while the completion's record says keyed. The stored entry is what
  // makes it card present.
  pre.ACCOUNTENTRY = "S";
  pre.MERCHANTID = "MID-2";
  pre.BANKID = "BANK-2";
  Store(pre);
  retail_->calls.clear();
  // Two calls, two answers: first the completion, then the reduction, for which e00 in the
  // acquirer reference data is the approval.
  retail_->answers = {Stores("000", "PA0001"), Stores("000", "PA0001", "APPROVED", "e00")};
  TQVTran completion = Sale("12.50");
  completion.MERCHANTID = "MID-2";
  completion.REQUESTKIND = rkIP;
  // The merchant list marks MID-2 with M, whose sales go out not present. This request comes over
  // IP with its own market type R, and the completion is expected present.
  completion.MARKETTYPE = "R";
  completion.LOCATEPREAUTH = true;
  completion.RECEIPT = "R1";
  link_->ForceTransaction(completion, false, retail_);
  ASSERT_EQ(retail_->calls.size(), 2U);
  EXPECT_EQ(retail_->calls[0].method, "CCPreAuthCompletion");
  EXPECT_EQ(retail_->calls[0].approval, "PA0001");
  // The completion takes the full 2000 that was authorised. The reversal then brings it down to
  // the 1250 asked for, leaving 2000 as its authorised amount.
  EXPECT_EQ(retail_->calls[0].amount, 2000);
  EXPECT_EQ(retail_->calls[0].authAmount, 2000);
  EXPECT_EQ(retail_->calls[0].present, kComTrue);
  EXPECT_EQ(retail_->calls[0].receipt, "R1");
  EXPECT_EQ(retail_->calls[1].method, "CCParReversalReq");
  EXPECT_EQ(retail_->calls[1].reversalType, 0);
  EXPECT_EQ(retail_->calls[1].amount, 1250);
  EXPECT_EQ(retail_->calls[1].authAmount, 2000);
  EXPECT_TRUE(completion.RESULT_SUCCESS);
  EXPECT_EQ(completion.RESULT_APPROVALCODE, "PA0001");
}

// An answer that stores the given row, as KdrCom would for the call.
Answer StoresRow(const TQVTransactionValues& v) {
  // Holds its own copy of the row, since the answer runs after the caller's row may be gone. The
  // row's approval code is also what the call returns.
  return [v](std::string& out) {
    EXPECT_TRUE(TQVDatabase().InsertTransaction(v));
    out = v.APPROVALCODE;
    return S_OK;
  };
}

TEST_F(TWLTransactionsTest, ASecondCompletionInTheMerchantsBatchVoidsTheFirst) {
  constexpr const char* kMasterCard = "5454545454545454";
  // Number and mask are changed together, so that the row stays consistent whichever of them a
  // look-up uses.
  auto mc = [&](TQVTransactionValues v) {
    v.ACCOUNT = kMasterCard;
    v.ACCOUNTX = MaskAccount(kMasterCard);
    return v;
  };
  Store(mc(EarlierRow("7", "2000", "40")));
  // The earlier completion, with the approval code of the pre-authorisation and in the same batch
  // 4. This is what the new completion must take out first.
  Store(mc(EarlierRow("12", "1250", "50")));
  // Another merchant's newer row of another batch does not decide the batch.
  auto other = EarlierRow("1", "500", "70");
  other.MERCHANTID = "MID-2";
  other.BANKID = "BANK-2";
  other.BATCHNO = "9";
  Store(other);
  // The void takes the first answer and the new completion the second; the other way round, both
  // would still succeed, so the methods are checked below.
  retail_->answers = {Stores("000"), Stores("000", "PA0001")};
  TQVTran tran = Sale("15.00");
  tran.ACCOUNT = kMasterCard;
  tran.RECEIPT = "R1";
  tran.ORIGINALAPPROVAL = "PA0001";
  link_->ForceTransaction(tran, false, retail_);
  ASSERT_EQ(retail_->calls.size(), 2U);
  EXPECT_EQ(retail_->calls[0].method, "CCVoidReq");
  EXPECT_EQ(retail_->calls[0].itemNo, 50);
  // The void is for the $12.50 of the old completion and not for the new $15.00.
  EXPECT_EQ(retail_->calls[0].amount, 1250);
  // A MasterCard completion is sent for its own amount, with no reversal.
  EXPECT_EQ(retail_->calls[1].method, "CCPreAuthCompletion");
  EXPECT_EQ(retail_->calls[1].amount, 1500);
  // The authorised $20.00 comes from the stored pre-authorisation, as the record does not hold it.
  EXPECT_EQ(retail_->calls[1].authAmount, 2000);
  EXPECT_TRUE(tran.RESULT_SUCCESS);

  // A refused void of the earlier completion refuses the new one.
  retail_->calls.clear();
  // Stands for the completion just made, which the queued answer stored only as a bare row without
  // card or type 12.
  Store(mc(EarlierRow("12", "1500", "51")));
  retail_->answers = {Stores("005", "", "DECLINED")};
  TQVTran again = Sale("15.00");
  again.ACCOUNT = kMasterCard;
  again.RECEIPT = "R1";
  again.ORIGINALAPPROVAL = "PA0001";
  link_->ForceTransaction(again, false, retail_);
  // One call means that the completion was held back once its void failed; otherwise both would
  // stand in the batch.
  ASSERT_EQ(retail_->calls.size(), 1U);
  EXPECT_FALSE(again.RESULT_SUCCESS);
  EXPECT_EQ(again.RESULT_DESCRIPTION, "Force - CC already forced with same approval number in current batch.");
}

TEST_F(TWLTransactionsTest, ARefusedReductionIsRepairedByVoidAndForce) {
  Store(EarlierRow("7", "2000", "40"));
  // The row the host leaves for the completion. The later calls read their item, amount and clerk
  // from it.
  auto completion = EarlierRow("12", "2000", "60");
  completion.EXPYYMM = "712";
  completion.AUTHCHAR = "A";
  completion.AUTHTRANSID = "T-9";
  completion.CLERK = "CLERK7";
  // In call order: completion, refused reduction, void, force. The reduction is refused through
  // e05, or the path would end after two calls.
  retail_->answers = {StoresRow(completion), Stores("000", "", "DECLINED", "e05"), Stores("000"), Stores("000")};
  TQVTran tran = Sale("12.50");
  tran.RECEIPT = "R1";
  tran.ORIGINALAPPROVAL = "PA0001";
  link_->ForceTransaction(tran, false, retail_);
  ASSERT_EQ(retail_->calls.size(), 4U);
  EXPECT_EQ(retail_->calls[0].method, "CCPreAuthCompletion");
  EXPECT_EQ(retail_->calls[0].amount, 2000);
  EXPECT_EQ(retail_->calls[1].method, "CCParReversalReq");
  // The stored clerk's last four as the clerk id, the clerk whole as the user text.
  EXPECT_EQ(retail_->calls[1].clerkId, "ERK7");
  EXPECT_EQ(retail_->calls[1].user1, "CLERK7");
  EXPECT_EQ(retail_->calls[2].method, "CCVoidReq");
  // Item 60 is that of the stored completion; the pre-authorisation has item 40.
  EXPECT_EQ(retail_->calls[2].itemNo, 60);
  EXPECT_EQ(retail_->calls[2].amount, 2000);
  EXPECT_EQ(retail_->calls[3].method, "CCForceReq");
  // The force asks for $12.50 and still names the $20.00 that was authorised.
  EXPECT_EQ(retail_->calls[3].amount, 1250);
  EXPECT_EQ(retail_->calls[3].authAmount, 2000);
  EXPECT_EQ(retail_->calls[3].isOverride, kComFalse);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
}

// Two like originals (one card, one amount, one receipt) told apart only by
// their approval codes: each follow-up reaches the host with its own
// original's item or approval once, passes over what was taken back, and is
// refused as ambiguous where nothing it carries tells them apart.
TEST_F(TWLTransactionsTest, EveryFollowUpFindsItsOwnOriginal) {
  constexpr const char* kMasterCard = "5454545454545454";
  auto like = [&](const std::string& type, const std::string& cents, const std::string& item,
                  const std::string& approval, const std::string& receipt) {
    // The rows of a case share the card and differ in what the case passes in, so approval code,
    // receipt and item are what is left to tell them apart.
    TQVTransactionValues v = EarlierRow(type, cents, item);
    v.ACCOUNT = kMasterCard;
    v.ACCOUNTX = MaskAccount(kMasterCard);
    v.APPROVALCODE = approval;
    v.RECEIPTNO_RAW = receipt;
    // The first processor's pre-authorisation row keeps the receipt only as sent.
    if (type == "7") v.RECEIPTNO.clear();
    return v;
  };
  // The host's answer to a void: the void's row with the item it took out.
  auto voids = [&](const std::string& item) {
    // The amount is the same 8100 for each void, while the approval code is made from the item, as
    // in V1 for item 1.
    TQVTransactionValues v = like("6", "8100", item, "V" + item, "");
    return StoresRow(v);
  };
  auto completes = [&](const std::string& item, const std::string& approval, const std::string& preAuth) {
    TQVTransactionValues v = like("12", "3300", item, approval, "");
    // Ties the completion to its pre-authorisation by that one's approval code. The completion's
    // own code differs, as in C00001 for PA0001, so comparing approval codes alone would miss it.
    v.ORIGHOSTTRANSID = preAuth;
    return StoresRow(v);
  };
  // One operation of a case. The steps of a case run on the same table, so each one meets the rows
  // that the steps before it stored.
  struct TStep {
    const char* name;
    bool isVoid;
    const char* amount;
    const char* receipt;
    const char* approval;
    bool lookUp;                        // a CT: the pre-authorisation looked up by receipt
    std::vector<Answer> answers;        // the host's, one per call
    std::vector<std::string> sent;      // method:item or method:approval of each call
    const char* refusal;                // the words of a refusal, or nullptr
  };
  struct TCase {
    const char* name;
    std::vector<TQVTransactionValues> rows;
    std::vector<TStep> steps;
  };
  // An approval code picks the right original at once. Without one, two live matches are refused
  // as ambiguous, but once one has been voided or completed the same request finds the other. When
  // both are voided, the refusal says so. A receipt that no row holds gives the message for an
  // original not found, not the one for an ambiguous match.
  const std::vector<TCase> cases = {
      {"two like sales voided each by its approval code, a third void refused",
       {like("1", "8100", "1", "100001", "2501"), like("1", "8100", "2", "100002", "2501")},
       {{"void A", true, "81.00", "2501", "100001", false, {voids("1")}, {"CCVoidReq:1"}, nullptr},
        {"void B", true, "81.00", "2501", "100002", false, {voids("2")}, {"CCVoidReq:2"}, nullptr},
        {"void A again", true, "81.00", "2501", "100001", false, {}, {}, kOriginalAlreadyVoided},
        {"void of either by receipt", true, "81.00", "2501", "", false, {}, {}, kOriginalAlreadyVoided},
        {"void of either without receipt", true, "81.00", "", "", false, {}, {}, kOriginalAlreadyVoided}}},
      {"two like sales voided by receipt alone",
       {like("1", "8100", "1", "100001", "2501"), like("1", "8100", "2", "100002", "2501")},
       {{"by receipt", true, "81.00", "2501", "", false, {}, {}, kOriginalAmbiguous},
        {"without receipt", true, "81.00", "", "", false, {}, {}, kOriginalAmbiguous},
        {"by B's approval without receipt", true, "81.00", "", "100002", false, {voids("2")}, {"CCVoidReq:2"},
         nullptr},
        // Only A is left live: the receipt now tells.
        {"by receipt once B is voided", true, "81.00", "2501", "", false, {voids("1")}, {"CCVoidReq:1"}, nullptr}}},
      {"a completion by look-up finds the pre-authorisation by its raw receipt",
       {like("7", "3000", "", "PA0001", "2501"), like("7", "4000", "", "PA0002", "2502")},
       {{"CT of B's receipt with a tip", false, "43.00", "2502", "", true, {completes("8", "C00001", "PA0002")},
         {"CCPreAuthCompletion:PA0002"}, nullptr},
        {"CT of A's amount without receipt", false, "30.00", "", "", true, {completes("9", "C00002", "PA0001")},
         {"CCPreAuthCompletion:PA0001"}, nullptr}}},
      {"a completion without receipt that fits neither",
       {like("7", "3000", "", "PA0001", "2501"), like("7", "4000", "", "PA0002", "2502")},
       {{"CT of another amount", false, "35.00", "", "", true, {}, {}, kOriginalAmbiguous},
        {"CT of an unknown receipt", false, "30.00", "2599", "", true, {}, {},
         "Force - Unable to locate original Pre-Auth approval number.  Force using Quorlen Client."}}},
      {"two like pre-authorisations of one receipt",
       {like("7", "3000", "", "PA0001", "2501"), like("7", "3000", "", "PA0002", "2501")},
       {{"CT by receipt", false, "30.00", "2501", "", true, {}, {}, kOriginalAmbiguous},
        {"completion by B's approval", false, "30.00", "2501", "PA0002", false, {completes("8", "C00001", "PA0002")},
         {"CCPreAuthCompletion:PA0002"}, nullptr},
        // B is completed: the look-up passes it over for A.
        {"CT by receipt once B is completed", false, "30.00", "2501", "", true, {completes("9", "C00002", "PA0001")},
         {"CCPreAuthCompletion:PA0001"}, nullptr}}},
      {"a second completion voids the first, whatever code the host gave it",
       {like("7", "2000", "", "PA0001", "2501")},
       {{"first", false, "15.00", "2501", "", true, {completes("8", "C00001", "PA0001")},
         {"CCPreAuthCompletion:PA0001"}, nullptr},
        {"second", false, "18.00", "2501", "", true, {voids("8"), completes("9", "C00002", "PA0001")},
         {"CCVoidReq:8", "CCPreAuthCompletion:PA0001"}, nullptr}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case and not for each step, because the later steps depend on the voids and
    // completions already stored.
    TQVDatabase().Exec("delete from qvtransaction");
    for (const auto& row : c.rows) Store(row);
    for (const TStep& step : c.steps) {
      SCOPED_TRACE(step.name);
      retail_->calls.clear();
      // Empty for a refusal. A call made all the same would still be noted and would show up in
      // sent.
      retail_->answers = step.answers;
      TQVTran tran = Sale(step.amount);
      tran.TRANSACTIONTYPE = step.isVoid ? ttVoidSale : ttForce;
      tran.ACCOUNT = kMasterCard;
      tran.RECEIPT = step.receipt;
      tran.ORIGINALAPPROVAL = step.approval;
      // True looks for the pre-authorisation by receipt or amount; false leaves it to the approval
      // code in the record.
      tran.LOCATEPREAUTH = step.lookUp;
      if (step.isVoid) {
        link_->VoidTransaction(tran, retail_);
      } else {
        link_->ForceTransaction(tran, false, retail_);
      }
      std::vector<std::string> sent;
      for (const auto& call : retail_->calls) {
        // A void is told by its item, the other calls by their approval code. Trimming takes off
        // any padding of a short code.
        sent.push_back(call.method + ":" +
                       (call.method == "CCVoidReq" ? std::to_string(call.itemNo) : Trim(call.approval)));
      }
      EXPECT_EQ(sent, step.sent);
      // The refusal words are compared in full, since already voided, ambiguous and not found ask
      // for different steps from the clerk.
      if (step.refusal != nullptr) {
        EXPECT_FALSE(tran.RESULT_SUCCESS);
        EXPECT_EQ(tran.RESULT_DESCRIPTION, step.refusal);
      } else {
        EXPECT_TRUE(tran.RESULT_SUCCESS);
      }
    }
  }
}

TEST_F(TWLTransactionsTest, ALookUpOnAnUnreadableDatabaseDeclinesWithItsTrace) {
  // Makes the look-up itself fail, which must not be taken for a look-up that found nothing.
  TQVDatabase().Exec("drop table qvtransaction");
  TQVTran tran = Sale("12.50");
  link_->VoidTransaction(tran, retail_);
  EXPECT_TRUE(retail_->calls.empty());
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  // A processing error and not the message about a missing item number: the link could not tell
  // whether there is a sale.
  EXPECT_EQ(tran.RESULT_DESCRIPTION, WithNotSent(kProcessingError));
  EXPECT_TRUE(trace_.Contains("ERROR: VoidTransaction- "));
}

TEST_F(TWLTransactionsTest, TheDetailRowsOfADateRangeAreTheMerchantsFirstProcessorRows) {
  // Builds pre-authorisations that differ only in time and approval code, so the code in the
  // report tells which row was taken.
  auto at = [](const std::string& when, const std::string& approval) {
    auto v = EarlierRow("7");
    v.DATE_TIME_LOCAL = when;
    v.APPROVALCODE = approval;
    return v;
  };
  // The four rows sit one second either side of the limits: the first second of 2 March and the
  // last of 3 March belong to the range, their neighbours do not.
  Store(at("2026-03-01 23:59:59", "BEFORE"));
  Store(at("2026-03-02 00:00:00", "FIRST"));
  Store(at("2026-03-03 23:59:59", "LAST"));
  Store(at("2026-03-04 00:00:00", "AFTER"));
  auto other = at("2026-03-02 12:00:00", "OTHERMID");
  other.MERCHANTID = "MID-2";
  other.BANKID = "BANK-2";
  Store(other);
  auto gift = at("2026-03-02 12:00:00", "GIFT");
  // Another processor's row, inside the range and of the right merchant, so only the processor
  // keeps it out.
  gift.QVPROCESSOR = "3";
  Store(gift);
  auto quoted = at("2026-03-02 13:00:00", "QUOTED");
  // The quote in the id must be matched as part of the name when the report looks for its rows.
  quoted.MERCHANTID = "O'MID";
  quoted.BANKID = "BANK-Q";
  Store(quoted);
  TVSKKDRini merchants;
  merchants.AddMerchant("O'MID", "BANK-Q", "C:\\SHOP3", "R");
  merchants.Save();

  TReportDetailItems report;
  // Without a choice the report starts with the first merchant of the list.
  EXPECT_EQ(report.MerchantID, "MID-1");
  LocalDateTime start;
  start.year = 2026;
  start.month = 3;
  start.day = 2;
  // Only the days are given; the report itself has to include the whole of the end day.
  LocalDateTime end = start;
  end.day = 3;
  report.Load("date range", {}, start, end);
  ASSERT_EQ(report.Count(), 2);
  EXPECT_EQ(report.Row(0).Slot(rsApprovalCode), "FIRST");
  EXPECT_EQ(report.Row(1).Slot(rsApprovalCode), "LAST");
  EXPECT_EQ(report.Row(0).Slot(rsTranType), "CC Pre-Auth");
  EXPECT_EQ(report.Row(0).Slot(rsAccount), kCard);
  EXPECT_EQ(report.Row(0).Slot(rsBankID), "BANK-1");

  report.MerchantID = "O'MID";
  // Written with capitals here and without them above: both spellings choose the same report. The
  // new load replaces the two rows of the first.
  report.Load("Date Range", {}, start, end);
  ASSERT_EQ(report.Count(), 1);
  EXPECT_EQ(report.Row(0).Slot(rsApprovalCode), "QUOTED");
  EXPECT_EQ(TReportDetailItems::TranTypeName("12"), "CC Pre-Auth Completion");
  // A type without a name gives empty text and no error.
  EXPECT_EQ(TReportDetailItems::TranTypeName("10"), "");
}

// Rows of sales whose outcome is unknown, due a reversal: over IP/SSL each
// goes, oldest first, with the sale's card, expiry, amount and clerk, until a
// try meets no host; only the host's answer settles a row, a try that met none
// leaves it due with its tries counted and a time of next try, and the link's
// next pass takes every row due whatever its next try, those never tried
// first, so that what waited through the outage goes once the host is back. A
// row settled, claimed by a program that still runs, or of a call with no
// reversal sends nothing; without IP/SSL nothing goes and the rows stay due.
TEST_F(TWLTransactionsTest, SalesOfUnknownOutcomeAreReversedUntilTheHostAnswers) {
  const AuditCapture audit;
  // Stores a sale whose outcome is not known. The description says what is due or settled, and
  // REVERSALNO holds the claim of a program working on the row.
  const auto unknown = [](const std::string& cents, const std::string& description,
                          const std::string& claim = {}) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "1";
    v.TRANTYPE = "1";
    v.ACCOUNT = kCard;
    v.ACCOUNTX = MaskAccount(kCard);
    v.EXPYYMM = "2712";
    v.AMT = cents;
    v.MERCHANTID = "MID-1";
    v.BANKID = "BANK-1";
    v.CLERK = "ERK7";
    v.CLERK_RAW = "CLERK7";
    // The blank is taken out on the way, so the reversal carries R9.
    v.RECEIPTNO_RAW = "R 9";
    v.RESULTCODE = kOutcomeUnknownCode;
    v.DESCRIPTION = description;
    v.REVERSALNO = claim;
    EXPECT_TRUE(TQVDatabase().InsertTransaction(v));
  };
  const std::string noHost = "OUTCOME UNKNOWN - no answer from the host";
  unknown("1050", EndedCallDescription(ReversalDueNote("1")));
  unknown("1250", EndedCallDescription(ReversalDueNote("2")));
  // A due note without a type; the second pass below sends it as type 1.
  unknown("1350", noHost + "; " + ReversalDueNote(""));
  unknown("1450", EndedCallDescription());  // a call that has no reversal
  unknown("1550", EndedCallDescription(ReversedNote()));
  // Claimed by a program that runs (this test's parent), and by one that ended.
  const std::string liveClaim = std::to_string(::getppid()) + "@" + std::to_string(std::time(nullptr));
  unknown("1650", EndedCallDescription(ReversalDueNote("1")), liveClaim);
  // The process in this claim is not running, so the row may be taken up again even though its
  // note says that a reversal was sent.
  unknown("1750", EndedCallDescription("reversal sent"), "999999999@1");
  // A reversal answered here keeps the moment of its answer ("answered@" and its digits, left out).
  const std::string answered = "|answered@";
  const auto descriptions = [&answered] {
    std::vector<std::string> texts;
    // REVERSALNO is joined to the description after a bar, so one string per row shows both;
    // coalesce keeps a null from emptying the whole text.
    TQVDatabase().ForEachRow("select DESCRIPTION || '|' || coalesce(REVERSALNO, '') from QVTRANSACTION order by QVID",
                             [&](const TQVStreamRow& row) {
                               std::string text(row.Text(0));
                               if (const std::size_t at = text.find(answered); at != std::string::npos) {
                                 EXPECT_TRUE(ReadReversalMarks(text.substr(at + 1)).AnsweredAt.has_value()) << text;
                                 // The moment of the answer differs from run to run. It is checked
                                 // to be readable, then cut off so that the lists can be compared.
                                 text.resize(at + answered.size());
                               }
                               texts.push_back(text);
                             });
    return texts;
  };
  const auto answers = [](const char* action) {
    return [action](std::string& out) {
      out = action;
      return S_OK;
    };
  };
  // The low part is 0x408, which is 1032, so the trace shows H1032.
  const HRESULT refused = static_cast<HRESULT>(0x80040408);

  // Over the modem nothing goes and nothing is settled.
  Settings(false, "MODEM");
  // True although rows are due: without IP/SSL there was nothing to try, so no try failed.
  EXPECT_TRUE(link_->ReverseDueCalls(retail_, nullptr));
  EXPECT_TRUE(retail_->calls.empty());

  // The first try reaches the host; the second meets none: the pass ends there.
  Settings(false, "IP", "IPSSL");
  retail_->answers = {answers("000"), Status(refused)};
  // False tells the caller that a try met no host. The rows after it are not tried in this pass.
  EXPECT_FALSE(link_->ReverseDueCalls(retail_, nullptr));
  ASSERT_EQ(retail_->calls.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Sent& reversal = retail_->calls[i];
    EXPECT_EQ(reversal.method, "CCParReversalReq");
    // The first row is noted as due type 1 and the second as type 2, in the order they were
    // stored.
    EXPECT_EQ(reversal.reversalType, static_cast<ComLong>(i + 1));
    EXPECT_EQ(reversal.amount, i == 0 ? 1050 : 1250);
    EXPECT_EQ(reversal.authAmount, 0);
    EXPECT_EQ(reversal.account, std::string(kCard) + "/2712");
    EXPECT_EQ(reversal.clerkId, "ERK7");
    EXPECT_EQ(reversal.user1, "CLERK7");
    EXPECT_EQ(reversal.user2, "R9");
  }
  const std::string claimed = EndedCallDescription(ReversalDueNote("1")) + "|" + liveClaim;
  std::vector<std::string> afterMiss = descriptions();
  ASSERT_EQ(afterMiss.size(), 7u);
  // The row tried keeps the time of its next try.
  const std::size_t bar = afterMiss[1].rfind('|');
  EXPECT_TRUE(ReadReversalNextTry(afterMiss[1].substr(bar + 1)).has_value()) << afterMiss[1];
  // Cuts the time of the next try and keeps the bar, so that the row can be compared with a fixed
  // text.
  afterMiss[1].resize(bar + 1);
  // Only the first two rows have changed: one is reversed, the other still due with one try
  // counted. The row after them is as it was, because the pass ended before it.
  EXPECT_EQ(afterMiss,
            (std::vector<std::string>{EndedCallDescription(ReversedNote()) + answered,
                                      EndedCallDescription(ReversalDueNote("2", 1)) + "|",
                                      noHost + "; " + ReversalDueNote("") + "|", EndedCallDescription() + "|",
                                      EndedCallDescription(ReversedNote()) + "|", claimed,
                                      EndedCallDescription("reversal sent") + "|999999999@1"}));
  // The trace names the row by its number, the masked card and the amount in dollars.
  EXPECT_TRUE(trace_.Contains("the sale of unknown outcome in row 0 (XXXXXXXXXXXX1111 - 10.50) is reversed"));
  EXPECT_FALSE(trace_.Contains("ERROR: ReverseDueCalls- the sale of unknown outcome in row 0"));
  EXPECT_TRUE(trace_.Contains("did not reach the host (H1032); it stays due, tried 1 times"));

  // The host is back (and the link on IP again): the rest go, those never
  // tried first, the one tried through the outage last; a refusal settles
  // its row too.
  Settings(false, "IP", "IPSSL");
  // The answers go to the sales of 13.50, 17.50 and 12.50 in that order, so the refusal 051
  // belongs to the one whose claim had lapsed.
  retail_->answers = {answers("000"), answers("051"), answers("000")};
  EXPECT_TRUE(link_->ReverseDueCalls(retail_, nullptr));
  // The calls were not cleared, so these are the two of the first pass and three new ones. The
  // sales of 14.50, 15.50 and 16.50 are not among them.
  ASSERT_EQ(retail_->calls.size(), 5u);
  EXPECT_EQ(retail_->calls[2].amount, 1350);
  EXPECT_EQ(retail_->calls[2].reversalType, 1);
  EXPECT_EQ(retail_->calls[3].amount, 1750);
  EXPECT_EQ(retail_->calls[4].amount, 1250);
  EXPECT_EQ(retail_->calls[4].reversalType, 2);
  // A refused reversal is settled as well, but without the mark of an answer time that the
  // reversed rows carry. The row claimed by the running program is untouched.
  EXPECT_EQ(descriptions(),
            (std::vector<std::string>{EndedCallDescription(ReversedNote()) + answered,
                                      EndedCallDescription(ReversedNote()) + answered,
                                      noHost + "; " + ReversedNote() + answered, EndedCallDescription() + "|",
                                      EndedCallDescription(ReversedNote()) + "|", claimed,
                                      EndedCallDescription(ReversalDeclinedNote("051")) + "|"}));
  // Without an entry the loop below would check nothing and still pass.
  ASSERT_FALSE(audit.Entries().empty());
  for (const auto& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) EXPECT_EQ(text.find(kCard), std::string::npos) << text;
  }

  // Nothing is left that may go.
  EXPECT_TRUE(link_->ReverseDueCalls(retail_, nullptr));
  // Settled rows are not sent a second time, and the row still claimed stays with its program.
  EXPECT_EQ(retail_->calls.size(), 5u);
}

}  // namespace
}  // namespace quorlen::testing
