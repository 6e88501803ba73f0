// The first-processor link in process, over a Retail double that records what
// it was sent and stores the row the local server would store: the argument
// conventions, the answers read from the stored row, the duplicate override,
// the time-out reversal and the failures.
#include "server/processors/twl_transactions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/system/sys_event_log.h"
#include "server/processing/processing_texts.h"
#include "tests/server_processing/fake_com_objects.h"
#include "tests/support/audit_capture.h"
#include "tests/support/no_key_service.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {
namespace {

// Runs each link operation against a local server played by queued answers, with no process or
// network behind it. A test queues Answer functions in RecordingRetail, runs one operation on a
// TQVTran, then compares three things: the Sent entries, the result fields of the record and the
// captured trace. The database is the other channel between the two sides: an answer made by
// Stores inserts its row before it returns, and the link takes the outcome from there. Answers
// must be queued before the operation, and calls, answers and the trace carry over inside a test
// unless it resets them.
constexpr const char* kCard = "4111111111111111";

// What one IRetail call carried.
struct Sent {
  // RecordingRetail fills these fields by position in braced lists. Most neighbours share a type,
  // so a field moved or inserted here can still compile while its values land under the wrong
  // names.
  std::string method;
  ComBool keyed = 0;
  ComBool present = 0;
  ComBool isOverride = 0;
  ComLong amount = 0;
  ComLong authAmount = 0;
  // Stays -1 for calls that are not reversals, because 0 is a reversal type of its own.
  ComLong reversalType = -1;
  std::string zip;
  std::string receipt;
  std::string track;
  std::string clerkId;
  std::string user1;
  std::string user2;
  std::string bankId;
};

// Each call takes the next answer: it may store a row and gives the status.
using Answer = std::function<HRESULT(std::string& out)>;

// Each override logs its arguments before it asks for an answer, so a call is on record even when
// its answer fails or throws.
class RecordingRetail : public FakeRetail {
 public:
  std::vector<Sent> calls;
  // Used up from the front, one per call. Answers a test leaves over stay queued until the list is
  // assigned again.
  std::vector<Answer> answers;

  HRESULT CCPurchaseReq(ComBool keyed, ComBool present, ComBool, ComBool, ComBool isOverride, ComBool,
                        ComLong amount, ComLong, ComText zip, ComText, ComText receipt, ComText, ComText track,
                        ComText, ComText, ComText, ComText, ComText, ComText, ComText clerkId, ComText,
                        ComText bankId, ComText, ComText user1, ComText user2, ComText, ComTextRef out) override {
    // The 0 and -1 stand in authAmount and reversalType, which a purchase does not have.
    calls.push_back({"CCPurchaseReq", keyed, present, isOverride, amount, 0, -1, zip, receipt, track, clerkId, user1,
                     user2, bankId});
    return Next(out);
  }
  HRESULT CCReturnReq(ComBool keyed, ComBool, ComBool isOverride, ComBool, ComLong amount, ComLong, ComText track,
                      ComText, ComText, ComText, ComText, ComLong, ComLong, ComLong, ComText, ComText,
                      ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2, ComText,
                      ComTextRef out) override {
    // The 0 for present and the empty zip and receipt are constants of this double, not values
    // taken from the call.
    calls.push_back(
        {"CCReturnReq", keyed, 0, isOverride, amount, 0, -1, "", "", track, clerkId, user1, user2, bankId});
    return Next(out);
  }
  HRESULT CCPreAuthReq(ComBool keyed, ComBool present, ComBool, ComBool, ComBool, ComLong amount, ComText zip,
                       ComText, ComText track, ComText, ComText, ComText, ComText, ComText, ComText,
                       ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2, ComText,
                       ComTextRef out) override {
    calls.push_back({"CCPreAuthReq", keyed, present, 0, amount, 0, -1, zip, "", track, clerkId, user1, user2, bankId});
    return Next(out);
  }
  HRESULT CCParReversalReq(ComLong type, ComText, ComText, ComLong newAmount, ComLong authAmount, ComText, ComText,
                           ComText, ComText, ComBool, ComBool present, ComBool, ComBool, ComText, ComText,
                           ComText clerkId, ComText, ComText bankId, ComText, ComText user1, ComText user2,
                           ComText, ComTextRef out) override {
    // The new amount is kept in amount and the authorised one in authAmount; keyed is a constant
    // here.
    calls.push_back({"CCParReversalReq", kComTrue, present, 0, newAmount, authAmount, type, "", "", "", clerkId,
                     user1, user2, bankId});
    return Next(out);
  }

 private:
  // Gives the status of the next queued answer. With none left it returns an error status, so a
  // call the test did not plan for ends as a failed one and still counts in calls.
  HRESULT Next(std::string& out) {
    if (answers.empty()) return local_server_error::Unexpected;
    // A copy, because the erase on the next line destroys the queued function before it is run.
    const Answer answer = answers.front();
    answers.erase(answers.begin());
    return answer(out);
  }
};

class TWLTransactionsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    TVSKKDRini merchants;
    // The folder is the one Sale puts in REQUESTFOLDER, which is how a request that names no
    // merchant comes to BANK-1.
    merchants.AddMerchant("MID-1", "BANK-1", "C:\\QUORLEN\\TRANS", "R");
    // The "M" merchant, reached by its folder or by its id; its sales go out as keyed and card not
    // present.
    merchants.AddMerchant("MID-2", "BANK-2", "C:\\SHOP2", "M");
    merchants.Save();
    // The return-code lines are detail lines.
    WriteInstalled("QorlnSrv.ini", "[LOGGING]\r\nDETAILLEVEL=1\r\n");
    link_ = std::make_unique<TTWLRetailTransactions>();
    // Replaces the real pause, so the wait before a reversal is noted in waited_ and costs the
    // test no time.
    link_->Wait = [this](std::chrono::milliseconds time) { waited_.push_back(time); };
  }

  // A request file's sale of $10.50, keyed, from the server's own folder.
  static TQVTran Sale(const std::string& amount = "10.50") {
    TQVTran tran;
    tran.TRANSACTIONTYPE = ttPurchase;
    tran.REQUESTKIND = rkFile;
    tran.REQUESTFOLDER = "C:\\QUORLEN\\TRANS";
    tran.ACCOUNT = kCard;
    tran.EXPIRATION = "2712";
    // Amounts of a record are decimal text; the link turns "10.50" into 1050 for the call.
    tran.AMOUNT = amount;
    tran.KEYED = true;
    return tran;
  }

  // An answer that stores the row the local server would store.
  static Answer Stores(const std::string& resultCode, const std::string& approval = "123456",
                       const std::string& description = "APPROVED", const std::string& acquirerRefData = "") {
    // Captures by value: the parameters are references, and the answer runs long after Stores has
    // returned.
    return [=](std::string& out) {
      // One counter for every answer Stores makes in this process, so rows of different answers
      // also get different times.
      static int stored = 0;
      TQVTransactionValues v;
      v.QVPROCESSOR = "1";
      v.TRANTYPE = "1";
      v.RESULTCODE = resultCode;
      v.APPROVALCODE = approval;
      v.DESCRIPTION = description;
      v.ACQUIRERREFDATA = acquirerRefData;
      v.ITEMNO = "17";
      v.BATCHNO = "4";
      // Both parts start at 10 to keep two digits without padding. Row 0 gets 10:10:10, row 49
      // gets 10:10:59 and row 50 gets 10:11:10. The minutes stay below 60 for the first 2,500
      // rows.
      v.DATE_TIME_LOCAL = "2026-03-01 10:" + std::to_string(10 + stored / 50) + ":" + std::to_string(10 + stored % 50);
      ++stored;
      // The row must be in the database before the call returns, since the link looks for it right
      // afterwards.
      EXPECT_TRUE(TQVDatabase().InsertTransaction(v));
      out = approval;
      // A decline returns S_OK too: the status tells only that the call worked, and the decision
      // is in RESULTCODE.
      return S_OK;
    };
  }
  // Stores nothing, so it serves both for a failed call and for a success that left no row.
  static Answer Status(HRESULT status) {
    return [=](std::string&) { return status; };
  }

  void Settings(bool acceptDuplicates, const std::string& commType = "MODEM", const std::string& ipType = "") {
    TMonitorSetup setup;
    setup.AcceptDuplicates = acceptDuplicates;
    setup.Save();
    TVSKKDRini merchants;
    // Written again for each time-out case, because a time-out changes the primary type in the
    // saved settings.
    merchants.CommTypePrimary = commType;
    merchants.CommTypeSecondary = "MODEM";
    merchants.IPType = ipType;
    merchants.Save();
  }

  const NoKeyService noKeyService_;
  TraceCapture trace_;
  std::shared_ptr<RecordingRetail> retail_ = std::make_shared<RecordingRetail>();
  std::unique_ptr<TTWLRetailTransactions> link_;
  std::vector<std::chrono::milliseconds> waited_;
};

// Each case changes the standard sale, sends it through the operation its type selects and checks
// the one call that results.
TEST_F(TWLTransactionsTest, ArgumentsFollowTheRecord) {
  struct Case {
    const char* name;
    std::function<void(TQVTran&)> change;
    std::function<void(const Sent&)> check;
    // Last and with a default, so that only the return and the pre-authorisation have to name it.
    int type = ttPurchase;
  };
  const std::vector<Case> cases = {
      {"cents and the default receipt",
       [](TQVTran&) {},
       [](const Sent& s) {
         EXPECT_EQ(s.amount, 1050);
         EXPECT_EQ(s.receipt, "QUORLEN");
         EXPECT_EQ(s.keyed, kComTrue);
         EXPECT_EQ(s.present, kComTrue);
         EXPECT_EQ(s.isOverride, kComFalse);
         EXPECT_EQ(s.bankId, "BANK-1");
       }},
      {"a long receipt loses its blanks and is cut to 16",
       [](TQVTran& t) { t.RECEIPT = "12 34 5678901234567890"; },
       [](const Sent& s) {
         // Blanks go first, then the cut: 20 digits remain and the first 16 are sent. Cutting
         // first would leave only 14 digits. The whole text, blanks included, still travels in
         // user2.
         EXPECT_EQ(s.receipt, "1234567890123456");
         EXPECT_EQ(s.user2, "12 34 5678901234567890");
       }},
      {"a six-character clerk is sent as its last four and whole as user text",
       [](TQVTran& t) { t.CLERK = "ABCDEF"; },
       [](const Sent& s) {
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
         // The default ZIP belongs to keyed sales only; a swiped one without a ZIP leaves the
         // argument empty.
         EXPECT_EQ(s.zip, "");
         EXPECT_EQ(s.keyed, kComFalse);
         EXPECT_FALSE(s.track.empty());
       }},
      {"a mail-order merchant's sale is keyed, not present and without its track",
       [](TQVTran& t) {
         // This folder selects MID-2, whose type outweighs the record: KEYED is false and a track
         // is given, yet the call goes out keyed and without the track.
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
         // The merchant id also wins over the request folder, which still points to MID-1.
         t.MERCHANTID = "MID-2";
         t.BANKID = "OTHER";
       },
       [](const Sent& s) { EXPECT_EQ(s.bankId, "BANK-2"); }},
      {"a return of -12.34 is sent as 1234",
       [](TQVTran& t) { t.AMOUNT = "-12.34"; },
       [](const Sent& s) {
         EXPECT_EQ(s.method, "CCReturnReq");
         EXPECT_EQ(s.amount, 1234);
       },
       ttReturn},
      {"a pre-authorisation sends no receipt",
       [](TQVTran& t) { t.RECEIPT = "R-77"; },
       [](const Sent& s) {
         EXPECT_EQ(s.method, "CCPreAuthReq");
         EXPECT_EQ(s.receipt, "");
         EXPECT_EQ(s.user2, "R-77");
       },
       ttPreAuth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    retail_->calls.clear();
    // A single answer: a second call would get the error status and also break the count below.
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
    ASSERT_EQ(retail_->calls.size(), 1U);
    c.check(retail_->calls[0]);
    EXPECT_TRUE(tran.RESULT_SUCCESS);
  }
  // Checked once after the loop, as the trace gathers the lines of all cases. The texts must match
  // to the letter, down to the two blanks after the colon for the purchase and the
  // pre-authorisation and the one for the return.
  EXPECT_TRUE(trace_.Contains("CCPurchaseReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("CCPurchaseReq return code:  H00"));
  EXPECT_TRUE(trace_.Contains("CCReturnReq return code: H00"));
  EXPECT_TRUE(trace_.Contains("CCPreAuthReqReq - Contacting Processor..."));
  EXPECT_TRUE(trace_.Contains("CCPreAuthReqReq return code:  H00"));
}

// An approval code is padded to six characters, so "AB123" becomes "AB123 ", and an empty one
// becomes "000000". A decline shows the row's result code in its place, and a failed call shows H
// with the low byte of its status in decimal, so 0x80040005 gives H05.
TEST_F(TWLTransactionsTest, AnswersComeFromTheStoredRow) {
  struct Case {
    Answer answer;
    bool approved;
    const char* approval;
    const char* description;
  };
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
    if (c.approved) {
      // The call's output carries only the approval code, so these values can have come from
      // nowhere but the row.
      EXPECT_EQ(tran.RESULT_ITEMNO, "17");
      EXPECT_EQ(tran.RESULT_BATCHNO, "4");
      EXPECT_FALSE(tran.QVID.empty());
    }
  }
  EXPECT_TRUE(trace_.Contains("Result: 005 DECLINED"));
  EXPECT_TRUE(trace_.Contains("Result :  H05 - No extended error description available"));
}

TEST_F(TWLTransactionsTest, ADuplicateIsSentOnceMoreAsOverrideOnlyWhenDuplicatesAreAccepted) {
  // The order matters: the trace is not cleared between rounds, so the refusing round must run
  // before the one that writes the override lines.
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    Settings(accept);
    retail_->calls.clear();
    // A second "AP DUPE" to the override is not retried either.
    retail_->answers = {Stores("005", "", "AP DUPE"), Stores("005", "", "AP DUPE"), Stores("000")};
    TQVTran tran = Sale();
    link_->PurchaseTransaction(tran, false, retail_);
    // When duplicates are accepted, the third answer, an approval, stays unused; a further retry
    // would take it and make the sale succeed.
    ASSERT_EQ(retail_->calls.size(), accept ? 2U : 1U);
    EXPECT_EQ(retail_->calls.back().isOverride, accept ? kComTrue : kComFalse);
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, "AP DUPE");
    EXPECT_EQ(trace_.Contains("Overriding AP DUPE to accept duplicate transction"), accept);
    EXPECT_EQ(trace_.Contains("CCPurchaseReq (Override) - Contacting Processor..."), accept);
  }
  // The return overrides as well.
  retail_->calls.clear();
  // Relies on the last round of the loop, which left duplicates accepted in the settings.
  retail_->answers = {Stores("005", "", "AP DUPE"), Stores("000")};
  TQVTran tran = Sale();
  link_->ReturnTransaction(tran, false, retail_);
  ASSERT_EQ(retail_->calls.size(), 2U);
  EXPECT_TRUE(tran.RESULT_SUCCESS);
}

TEST_F(TWLTransactionsTest, ASaleTimedOutOverIpSslIsReversedAndStaysDeclined) {
  // The low byte 0x20 is 32, hence the approval code H32 expected below.
  const HRESULT timedOut = static_cast<HRESULT>(0x80040020);
  struct Case {
    const char* commType;
    const char* ipType;
    const char* zip;
    int reversalType;  // -1: none
  };
  // A reversal needs both IP as the primary type and IPSSL. The ZIP then picks its type: 1 without
  // one, 2 with one.
  const std::vector<Case> cases = {
      {"IP", "IPSSL", "", 1},
      {"IP", "IPSSL", "55401", 2},
      {"IP", "IPVPN", "", -1},
      {"MODEM", "IPSSL", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + " " + c.ipType + " " + c.zip);
    Settings(false, c.commType, c.ipType);
    retail_->calls.clear();
    waited_.clear();
    // The second answer is for the reversal. It stores no row, because this reversal is judged by
    // the action code in the call's output.
    retail_->answers = {Status(timedOut), [](std::string& out) {
                          out = "000";
                          return S_OK;
                        }};
    TQVTran tran = Sale();
    tran.ZIP = c.zip;
    link_->PurchaseTransaction(tran, false, retail_);
    // The reversal succeeds, but that must not turn the sale it takes back into an approved one.
    EXPECT_FALSE(tran.RESULT_SUCCESS);
    EXPECT_EQ(tran.RESULT_APPROVALCODE, "H32");
    if (c.reversalType < 0) {
      EXPECT_EQ(retail_->calls.size(), 1U);
      EXPECT_TRUE(waited_.empty());
      continue;
    }
    ASSERT_EQ(retail_->calls.size(), 2U);
    const Sent& reversal = retail_->calls[1];
    EXPECT_EQ(reversal.method, "CCParReversalReq");
    EXPECT_EQ(reversal.reversalType, c.reversalType);
    EXPECT_EQ(reversal.amount, 1050);
    EXPECT_EQ(reversal.authAmount, 0);
    EXPECT_EQ(reversal.user2, "QUORLEN");
    ASSERT_EQ(waited_.size(), 1U);
    EXPECT_EQ(waited_[0], std::chrono::milliseconds(5000));
    EXPECT_TRUE(trace_.Contains("CCParReversalReq return code: H00"));
    EXPECT_TRUE(trace_.Contains("answered with action code \"000\""));
    // The time-out switched the link to the modem for the next transaction.
    EXPECT_EQ(TVSKKDRini().CommTypePrimary, "MODEM");
  }
}

TEST_F(TWLTransactionsTest, APartialReversalOfTypeZeroIsReadFromItsRow) {
  // Both rows have result code "000", so only the issuer's code in ACQUIRERREFDATA decides: "e00"
  // approves and "e05" does not.
  for (const auto& [issuer, approved] : {std::pair{"e00", true}, std::pair{"e05", false}}) {
    retail_->answers = {Stores("000", "778899", "REVERSED", issuer)};
    TQVTran tran = Sale();
    TTWLRetailTransactions::TReversal reversal;
    // Already in cents, unlike AMOUNT: "900" is sent as 900, not as 90000.
    reversal.newAmount = "900";
    reversal.authAmount = "1050";
    reversal.clerk = "CLERK7";
    EXPECT_EQ(link_->PartialReversalTransaction(tran, retail_, reversal), approved);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, approved ? "Approved" : "REVERSED");
    // The calls of both rounds pile up here, so the checks read the latest one.
    EXPECT_EQ(retail_->calls.back().amount, 900);
    EXPECT_EQ(retail_->calls.back().authAmount, 1050);
    EXPECT_EQ(retail_->calls.back().clerkId, "CLERK7");
    EXPECT_EQ(retail_->calls.back().reversalType, 0);
  }
}

TEST_F(TWLTransactionsTest, ASuccessWithoutANewRowIsDeclinedTracedAndAudited) {
  const AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  // The global keeps a plain pointer to this local object, so it must be reset before the test
  // ends.
  SetSysEventLog(&eventLog);
  // Leaves an approved row behind, which the next sale must not mistake for its own.
  retail_->answers = {Stores("000", "111111")};
  TQVTran first = Sale();
  link_->PurchaseTransaction(first, false, retail_);
  EXPECT_TRUE(first.RESULT_SUCCESS);

  retail_->answers = {Status(S_OK)};
  TQVTran tran = Sale("20.00");
  link_->PurchaseTransaction(tran, false, retail_);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, kResultNotRecorded);
  // Taking the newest row without checking that it is new would give this sale the first one's
  // approval.
  EXPECT_NE(tran.RESULT_APPROVALCODE, "111111");
  EXPECT_TRUE(trace_.Contains(std::string("ERROR: CCPurchaseReq- ") + kResultNotRecorded));
  bool audited = false;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      if (text.find(kResultNotRecorded) != std::string::npos) {
        audited = true;
        // The entry has to describe the failure without showing the full card number.
        EXPECT_EQ(text.find(kCard), std::string::npos);
      }
    }
  }
  EXPECT_TRUE(audited);
  SetSysEventLog(nullptr);
}

TEST_F(TWLTransactionsTest, FailuresInsideAnOperationDeclineItsRecord) {
  // An amount beyond the 32-bit argument is never sent, nor wrapped.
  TQVTran tooLarge = Sale("30000000.00");
  link_->PurchaseTransaction(tooLarge, false, retail_);
  EXPECT_TRUE(retail_->calls.empty());
  EXPECT_FALSE(tooLarge.RESULT_SUCCESS);
  EXPECT_EQ(tooLarge.RESULT_DESCRIPTION, kProcessingError);
  EXPECT_TRUE(trace_.Contains("ERROR: PurchaseTransaction- "));

  // A throwing call, after an approval held by the record from before.
  retail_->answers = {[](std::string&) -> HRESULT { throw std::runtime_error("broken pipe"); }};
  TQVTran tran = Sale();
  // Set beforehand so the test sees the failure overwrite an old approval; a fresh record would
  // not show whether it does.
  tran.RESULT_SUCCESS = true;
  tran.RESULT_DESCRIPTION = "Approved";
  link_->ReturnTransaction(tran, false, retail_);
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, kProcessingError);
  EXPECT_TRUE(trace_.Contains("ERROR: ReturnTransaction- broken pipe"));

  // No local server object at all.
  TQVTran noServer = Sale();
  // The null object ends in the record's description like other failures, and nothing is thrown to
  // the caller.
  link_->PreAuthTransaction(noServer, nullptr);
  EXPECT_EQ(noServer.RESULT_DESCRIPTION, kProcessingError);
}

TEST_F(TWLTransactionsTest, IntegersFromTextAreReadOrTracedAsZero) {
  EXPECT_EQ(TTWLRetailTransactions::StrToLong(""), 0);
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("1234"), 1234);
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("-5"), -5);
  // Text is read whole or not at all: "12a" gives 0, not 12.
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("12a"), 0);
  EXPECT_TRUE(trace_.Contains("ERROR: StrToLong- '12a' is not a valid integer value"));
  // Too large for 32 bits, and read as 0 instead of being wrapped or cut to the limit.
  EXPECT_EQ(TTWLRetailTransactions::StrToLong("99999999999"), 0);
}

}  // namespace
}  // namespace quorlen::testing
