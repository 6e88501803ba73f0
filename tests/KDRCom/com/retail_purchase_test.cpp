// The purchase through KdrCom's Retail object in this process: its argument
// rules, and its exchange with the first processor's host (tests/peers/
// tarnwell_host.py behind the simulated modem), the answer check and the
// store in a real transaction database.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KDRCom/com/retail.h"
#include "KDRCom/messages/credit_requests.h"
#include "KDRCom/storage/transaction_row.h"
#include "common/com/outcome_words.h"
#include "common/crypto/key_material.h"
#include "common/store/call_journal.h"
#include "common/store/host_total_mark.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "linkservers/support/videre_binding.h"
#include "platform/error_info.h"
#include "tests/KDRCom/com/retail_fixture.h"
#include "tests/linkservers/link/host_link_fixture.h"
#include "tests/support/audit_capture.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/held_database_lock.h"
#include "tests/support/link_test_windows.h"
#include "tests/support/running_key_service.h"

namespace quorlen {
namespace {

const std::string kTrack2 = "4111111111111111=25121011000012345678";

// The purchase's arguments; a case changes them by name.
struct Purchase {
  ComBool keyed = 0, present = kComTrue, recurring = 0, purchaseCard = 0, override = 0, contactless = 0;
  ComLong amount = 1000, amount2 = 0;
  std::string zip, address, receipt = "R77", customer, track = kTrack2, account, expiry, cvv2Presence, cvv2Value,
      routing, shift, clerk = "C1", merchant = "M1", bank = "B1", market, user1 = "u1", user2 = "u2", user3 = "u3";

  HRESULT Call(IRetail& retail, std::string& appCode) const {
    return retail.CCPurchaseReq(keyed, present, recurring, purchaseCard, override, contactless, amount, amount2, zip,
                                address, receipt, customer, track, account, expiry, cvv2Presence, cvv2Value,
                                routing, shift, clerk, merchant, bank, market, user1, user2, user3, appCode);
  }
  // The message the host must receive for this purchase.
  std::string Message() const {
    const bool isKeyed = keyed != 0;
    CCPurTranReq request(override == kComTrue, routing, isKeyed, isKeyed ? present == kComTrue : true,
                         recurring == kComTrue, purchaseCard == kComTrue, contactless == kComTrue, zip, address,
                         receipt, track, amount, amount2, customer, account, expiry, cvv2Presence, cvv2Value, shift,
                         clerk, merchant, bank, market);
    std::array<char, CRequest::kMessageSize> buffer{};
    std::int32_t length = 0;
    EXPECT_EQ(request.GetMessage(buffer, length), 0);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
  }
  // Its transaction code, by which the host picks the answer.
  std::string Code() const {
    const std::string message = Message();
    return message.substr(message.find("CM1") + 3, 6);
  }
};

// A purchase answer of the host: verbiage, batch 0012, the item, the batch
// total, 13:45:01 on 8 December 2006, approval code 123456, the amount.
std::string HostAnswer(const std::string& verbiage, const std::string& item, const std::string& total,
                       const std::string& amount = "1000", const std::string& date = "061208134501") {
  const std::string fs(1, testing::kFS);
  return "L1" + fs + verbiage + fs + "0012" + fs + item + fs + total + fs + date + "000" + fs + "Y" + fs + "123456" +
         fs + amount + fs + fs + "aAb1234567890" + fs + fs + "M";
}

using testing::Json;

class RetailPurchaseTest : public testing::RetailTest<testing::HostLinkTest> {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    TQVDatabase::SetDefaultRetryPolicy({3, std::chrono::milliseconds(20)});
  }
  void TearDown() override {
    TQVDatabase::SetDefaultRetryPolicy(TQVRetryPolicy());
    RetailTest::TearDown();
  }

  // The host answering the purchase with `answer`, and more options.
  void StartAnswering(const std::string& answer, const std::string& more = "") {
    StartHost("{\"answers\": {\"" + Purchase().Code() + "\": \"" + Json(answer) + "\"}" + more + "}");
  }

  HRESULT Buy(const Purchase& purchase, std::string& appCode) {
    CRetail retail(*engine_);
    ClearThreadErrorInfo();
    return purchase.Call(retail, appCode);
  }
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }
  // A stored row of processor 1 that the next answer is checked against.
  void StoreLast(const std::string& verbiage, const std::string& item, const std::string& total,
                 const std::string& amount, const std::string& dateTime) {
    CTranData row;
    row.TRANTYPE = "1";
    row.DESCRIPTION = verbiage;
    row.RESULTCODE = "000";
    row.BATCHNO = "0012";
    row.ITEMNO = item;
    row.BATCHAMT = total;
    row.AMT = amount;
    row.DATE_TIME = dateTime;
    ASSERT_TRUE(CDatabase().AddRecordData(row));
  }
};

TEST_F(RetailPurchaseTest, ASwipedPurchaseGoesToTheHostAndIntoTheDatabase) {
  const Purchase purchase;
  StartAnswering(HostAnswer("AP", "0003", "1000"));
  std::string appCode = "kept";
  ASSERT_EQ(Buy(purchase, appCode), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "123456");
  ASSERT_EQ(Messages(), std::vector<std::string>{purchase.Message()});
  EXPECT_EQ(LastRequest(), purchase.Message());

  EXPECT_EQ(Column("TRANTYPE"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("ACCOUNTX"), std::vector<std::string>{Column("ACCOUNTX")[0]});
  EXPECT_NE(Column("ACCOUNTX")[0].find("1111"), std::string::npos);
  EXPECT_EQ(Column("ACCOUNTX")[0].find("411111111111"), std::string::npos);
  const std::string account = Column("ACCOUNT")[0];
  EXPECT_NE(account, "4111111111111111");
  EXPECT_EQ(CVIDere().DecryptString(account, LocalServerPassPhrase()), "4111111111111111");
  EXPECT_EQ(Column("DATE_TIME"), std::vector<std::string>{"2006-12-08 13:45:01"});
  EXPECT_EQ(Column("CLERK_RAW"), std::vector<std::string>{"u1"});
  EXPECT_EQ(Column("RECEIPTNO_RAW"), std::vector<std::string>{"u2"});
  EXPECT_EQ(Column("REGISTER_RAW"), std::vector<std::string>{"u3"});
  EXPECT_EQ(Column("RESULTCODE"), std::vector<std::string>{"000"});

  // An override is stored as one.
  Purchase override = purchase;
  override.override = kComTrue;
  StartHost("{\"answers\": {\"" + override.Code() + "\": \"" + Json(HostAnswer("AP", "0004", "2000")) + "\"}}");
  ASSERT_EQ(Buy(override, appCode), S_OK) << ErrorText();
  EXPECT_EQ(Column("TRANTYPE"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(RetailPurchaseTest, TheRulesFailInTheirOrderWithoutTouchingTheHost) {
  struct Case {
    const char* name;
    Purchase purchase;
    HRESULT result;
    const char* text;
  };
  Purchase keyed;
  keyed.keyed = kComTrue;
  keyed.track = "";
  keyed.account = "4111111111111111";
  keyed.expiry = "1229";
  keyed.zip = "97201";
  const auto with = [](Purchase p, auto change) {
    change(p);
    return p;
  };
  const Case cases[] = {
      {"swiped with the card not present", with(Purchase(), [](Purchase& p) { p.present = 0; }),
       MakeHResult(0x80040040), "Card Should be present for Swiped Transactions"},
      {"swiped e-commerce", with(Purchase(), [](Purchase& p) { p.market = "E"; }), MakeHResult(0x80040041),
       "For Ecommerce Transaction Card Present cannot be TRUE"},
      {"a present flag of 1 is not TRUE", with(Purchase(), [](Purchase& p) { p.present = 1, p.market = "E"; }),
       MakeHResult(0x80040034), "Ecommerce supported only for Keyed Transactions"},
      {"swiped recurring", with(Purchase(), [](Purchase& p) { p.recurring = kComTrue; }), MakeHResult(0x80040038),
       "Recurring supported only for Keyed Transactions"},
      {"keyed as 1, recurring without a receipt",
       with(keyed, [](Purchase& p) { p.keyed = 1, p.recurring = kComTrue, p.receipt = ""; }),
       MakeHResult(0x80040036), "Receipt Number not found.  Its must for Transaction with Card Not Present."},
      {"keyed without an expiry", with(keyed, [](Purchase& p) { p.expiry = ""; }), MakeHResult(0x80040044),
       "Expiry Date is a must for KEYED Transactions"},
      {"keyed e-commerce without a receipt", with(keyed, [](Purchase& p) { p.market = "E", p.present = 0, p.receipt = ""; }),
       MakeHResult(0x80040035), "ZipCode or Receipt not found.  Both are required for ECom Transactions."},
      {"keyed without a ZIP code", with(keyed, [](Purchase& p) { p.zip = ""; }), MakeHResult(0x80040032),
       "ZipCode cannot be empty for keyed transactions"},
      {"keyed, lower-case e, not present, no receipt",
       with(keyed, [](Purchase& p) { p.market = "e", p.present = 0, p.receipt = ""; }), MakeHResult(0x80040039),
       "Receipt Number not found.  Its must for transactions with Card Not Present."},
      {"purchase card without a customer code", with(Purchase(), [](Purchase& p) { p.purchaseCard = kComTrue; }),
       MakeHResult(0x80040205), "Customer Code is a must for Purchase Card Transactions"},
      {"a CVV2 value without presence", with(Purchase(), [](Purchase& p) { p.cvv2Value = "123"; }),
       MakeHResult(0x80040304), "Mismatch between CVV2 Presence Indicator and Value"},
      {"presence 3", with(Purchase(), [](Purchase& p) { p.cvv2Presence = "3"; }), MakeHResult(0x80040042),
       "Invalid CVV2 Presence Indicator. Should be 0,1,2 or 9"},
      {"presence 9 with a value", with(Purchase(), [](Purchase& p) { p.cvv2Presence = "9", p.cvv2Value = "123"; }),
       MakeHResult(0x80040304), "Mismatch between CVV2 Presence Indicator and Value"},
      {"presence 1 without a value", with(Purchase(), [](Purchase& p) { p.cvv2Presence = "1"; }),
       MakeHResult(0x80040304), "Mismatch between CVV2 Presence Indicator and Value"},
      {"presence X reads 0", with(Purchase(), [](Purchase& p) { p.cvv2Presence = "X", p.cvv2Value = "123"; }),
       MakeHResult(0x80040304), "Mismatch between CVV2 Presence Indicator and Value"},
      {"keyed without an account", with(keyed, [](Purchase& p) { p.account = ""; }), MakeHResult(0x80040045),
       "Not a valid Account Number.  Account number should not be empty. "},
  };
  Start("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string appCode = "kept";
    EXPECT_EQ(Buy(c.purchase, appCode), c.result);
    EXPECT_EQ(ErrorText(), c.text);
    EXPECT_EQ(appCode, "kept");
  }
  EXPECT_TRUE(modem_->Dials().empty());
  EXPECT_TRUE(Column("QVID").empty());
  EXPECT_EQ(LastRequest(), "");

  // A link that does not run is the first rule.
  engine_->StopCommThread();
  std::string appCode = "kept";
  EXPECT_EQ(Buy(with(Purchase(), [](Purchase& p) { p.present = 0; }), appCode), MakeHResult(0x80040030));
  EXPECT_EQ(ErrorText(), "Server Not Running");
}

// What the host answers and what is stored before the purchase decide how
// the exchange and the answer check end.
TEST_F(RetailPurchaseTest, ExchangeAndCheckOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> stored;  // verbiage, item, total, amount, date and time
    std::string answer;
    std::string more;  // host options besides the answer
    const char* windows;
    HRESULT result;
    std::size_t messages;
    std::vector<std::string> resultCodes;  // RESULTCODE of every row afterwards
    std::vector<std::string> descriptions;
  };
  const char* quick = testing::kSilentHostLinkWindows;
  const Case cases[] = {
      {"a time-out after the request went out is not sent again; its row's outcome is unknown", {},
       HostAnswer("AP", "0003", "1000"), R"(, "silent": true)", quick, MakeHResult(0x80040020), 1,
       {kOutcomeUnknownCode}, {std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer + " (Connection Timed out)"}},
      {"an answer with the last row's time, batch and amount: its own, stored, nothing sent again",
       {{"AP", "0003", "5000", "1000", "2006-12-08 13:45:01"}}, HostAnswer("AP", "0004", "6000"), "",
       testing::kTestWindows, S_OK, 1, {"000", "000"}, {"AP", "AP"}},
      // Its item is the last row's: the last answer again, which names that
      // row's request. It is passed over, and no other frame comes.
      {"the same with the last row's item and total: another request's answer, the outcome unknown, nothing "
       "sent again",
       {{"AP", "0003", "5000", "1000", "2006-12-08 13:45:01"}}, HostAnswer("AP", "0003", "5000"), "", quick,
       MakeHResult(0x80040020), 1, {"000", kOutcomeUnknownCode},
       {"AP", std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer + " (Connection Timed out)"}},
      {"a total that lacks the previous transaction: stored, nothing sent again, the previous row marked",
       {{"AP", "0003", "5000", "1000", "2006-12-08 13:40:00"}}, HostAnswer("AP", "0004", "5000"), "",
       testing::kTestWindows, S_OK, 1, {"000", "000"}, {std::string("AP; ") + kHostTotalLacksNote, "AP"}},
      {"AP DUPE for an item not stored: stored as approved",
       {{"AP", "0003", "5000", "1000", "2006-12-08 13:40:00"}}, HostAnswer("AP DUPE", "0005", "6000", "1000"), "",
       testing::kTestWindows, S_OK, 1, {"000", "000"}, {"AP", "AP"}},
      {"a declined answer is stored and answered", {}, HostAnswer("DECLINED", "0003", "0"), "",
       testing::kTestWindows, S_OK, 1, {"000"}, {"DECLINED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv(kLinkWindowsVariable, c.windows, 1);
    db_->RunWriteTransaction([&] { db_->Exec("delete from qvtransaction"); });
    for (const std::vector<std::string>& row : c.stored) StoreLast(row[0], row[1], row[2], row[3], row[4]);
    StartAnswering(c.answer, c.more);
    std::string appCode = "kept";
    EXPECT_EQ(Buy(Purchase(), appCode), c.result) << ErrorText();
    EXPECT_EQ(appCode, c.result == S_OK ? "123456" : "kept");
    EXPECT_EQ(Messages(), std::vector<std::string>(c.messages, Purchase().Message()));
    EXPECT_EQ(Column("RESULTCODE"), c.resultCodes);
    EXPECT_EQ(Column("DESCRIPTION"), c.descriptions);
    EXPECT_EQ(LastRequest(), c.result == S_OK ? Purchase().Message() : "");
  }
}

TEST_F(RetailPurchaseTest, AnExchangeThatTimedOutBeforeSendingIsTriedOnceMore) {
  // The line is busy with another exchange past the purchase's deadline, so
  // nothing of the purchase went out when its first exchange timed out.
  ::setenv(kLinkWindowsVariable, testing::kShortDeadlineWindows, 1);
  const Purchase purchase;
  StartAnswering(HostAnswer("AP", "0003", "1000"), R"(, "slow": 1.0, "default": "OTHER")");
  testing::HostLinkTest::TResult other;
  std::thread first([&] { other = Exchange(Request("000200")); });
  ASSERT_TRUE(modem_->WaitFor({"message", Hex(Request("000200"))}));
  std::string appCode;
  EXPECT_EQ(Buy(purchase, appCode), S_OK) << ErrorText();
  first.join();
  EXPECT_EQ(other.Code, 0);
  EXPECT_EQ(appCode, "123456");
  EXPECT_EQ(Messages(), (std::vector<std::string>{Request("000200"), purchase.Message()}));
  EXPECT_EQ(Column("TRANTYPE"), std::vector<std::string>{"1"});
}

// A total that lacks exactly the purchase before: the host reversed it or
// started its total again, which nothing tells apart. Sending that purchase
// again would charge twice in the second case: nothing goes again, the
// earlier row keeps its approval with the mark, and the error log and the
// audit name both.
TEST_F(RetailPurchaseTest, AReversedPreviousPurchaseIsNotSentAgainButItsRowMarked) {
  testing::AuditCapture audit;
  TSysEventLog auditLog("KdrCom");
  SetSysEventLog(&auditLog);
  Purchase swiped;
  Purchase keyed;
  keyed.keyed = kComTrue;
  keyed.track = "";
  keyed.account = "4111111111111111";
  keyed.expiry = "1229";
  keyed.zip = "97201";
  ASSERT_NE(swiped.Code(), keyed.Code());
  // The keyed purchase's total lacks exactly the swiped one's 1000.
  StartHost("{\"answers\": {\"" + swiped.Code() + "\": \"" + Json(HostAnswer("AP", "0003", "1000")) + "\", \"" +
            keyed.Code() + "\": \"" + Json(HostAnswer("AP", "0004", "1000", "1000", "061208134702")) + "\"}}");
  std::string appCode;
  ASSERT_EQ(Buy(swiped, appCode), S_OK) << ErrorText();
  ASSERT_EQ(Buy(keyed, appCode), S_OK) << ErrorText();
  SetSysEventLog(nullptr);
  EXPECT_EQ(appCode, "123456");
  EXPECT_EQ(Messages(), (std::vector<std::string>{swiped.Message(), keyed.Message()}));
  EXPECT_EQ(Column("ITEMNO"), (std::vector<std::string>{"0003", "0004"}));
  EXPECT_EQ(Column("RESULTCODE"), (std::vector<std::string>{"000", "000"}));
  EXPECT_EQ(Column("DESCRIPTION"), (std::vector<std::string>{std::string("AP; ") + kHostTotalLacksNote, "AP"}));
  EXPECT_EQ(LastRequest(), keyed.Message());
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("CRetail::CCPurchaseReq: the host's batch total 1000, given with the answer to "), std::string::npos)
      << log;
  EXPECT_NE(log.find("item 0004), lacks the transaction before it, row "), std::string::npos) << log;
  EXPECT_NE(log.find("1000 - CC Purchase - batch 0012 item 0003): the host reversed it or started its total again. "
                     "Nothing was sent again"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos) << log;
  int warnings = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      if (text.find("lacks the transaction before it") == std::string::npos) continue;
      ++warnings;
      EXPECT_EQ(entry.type, TEventType::Warning);
      EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(RetailPurchaseTest, AnApprovalSurvivesADatabaseLockedPastTheBusyWait) {
  testing::AuditCapture audit;
  TSysEventLog auditLog("KdrCom");
  SetSysEventLog(&auditLog);
  // The busy wait made short; the lock outlasts it all the same.
  const TQVRetryPolicy previous = TQVDatabase::DefaultRetryPolicy();
  TQVDatabase::SetDefaultRetryPolicy({4, std::chrono::milliseconds(5)});
  StartAnswering(HostAnswer("AP", "0003", "1000"));
  std::string appCode = "kept";
  {
    testing::HeldDatabaseLock lock(TQVDatabase::GetDatabasePath());
    // The host approved: the point of sale gets the approval, the row waits.
    EXPECT_EQ(Buy(Purchase(), appCode), S_OK) << ErrorText();
    EXPECT_EQ(appCode, "123456");
  }
  TQVDatabase::SetDefaultRetryPolicy(previous);
  SetSysEventLog(nullptr);
  EXPECT_TRUE(Column("QVID").empty());
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("CDatabase::AddRecordData: the host's answer is stored later"), std::string::npos) << log;
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos) << log;
  const auto entries = audit.Entries();
  ASSERT_EQ(entries.size(), 1u);
  std::string texts;
  for (const std::string& text : entries[0].strings) texts += text + "|";
  for (const char* part : {"stored later", "1111", "1000", "action code 000", "approval code 123456"}) {
    EXPECT_NE(texts.find(part), std::string::npos) << part << " in " << texts;
  }
  EXPECT_EQ(texts.find("4111111111111111"), std::string::npos) << texts;
  // The lock has gone: the row lands once, at the start or before the next transaction.
  CDatabase::FlushSpool();
  CDatabase::FlushSpool();
  EXPECT_EQ(Column("AMT"), std::vector<std::string>{"1000"});
  EXPECT_EQ(Column("APPROVALCODE"), std::vector<std::string>{"123456"});
}

TEST_F(RetailPurchaseTest, ACheckThatCannotBeMadeIsLoggedAndTheAnswerStored) {
  // A stored row for the check to read, through a column it alone reads.
  StoreLast("AP", "0002", "0", "1000", "2006-12-08 13:40:00");
  db_->Exec("alter table qvtransaction rename column TERMINALID to TERMINAL_GONE");
  StartAnswering(HostAnswer("AP", "0003", "1000"));
  std::string appCode;
  EXPECT_EQ(Buy(Purchase(), appCode), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "123456");
  EXPECT_EQ(Column("ITEMNO"), (std::vector<std::string>{"0002", "0003"}));
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Error in CValidateTransaction::Validate"), std::string::npos) << log;
  EXPECT_NE(log.find("TERMINALID"), std::string::npos) << log;
}

// The host has the sale when the database file goes (in its place,
// something no database opens); the spool cannot help, as the error is no
// busy one. The
// approval is not given, nor told a decline: the outcome is unknown, the
// audit names the card masked, the amount and the approval code, and the
// call's journal entry becomes its row once there is a database again,
// saying why.
TEST_F(RetailPurchaseTest, AnApprovalNoDatabaseCanKeepIsNeverADeclineAndBecomesItsRowOnceThereIsOne) {
  testing::AuditCapture audit;
  TSysEventLog auditLog("KdrCom");
  SetSysEventLog(&auditLog);
  // The answer check cannot read it (logged and passed over), and the row
  // cannot be stored.
  StartAnswering(HostAnswer("AP", "0003", "1000"), R"(, "slow": 1)");
  db_.reset();
  const std::string path = TQVDatabase::GetDatabasePath();
  std::thread gone([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Messages().empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::filesystem::rename(path, path + ".away");
    std::filesystem::create_directory(path);
  });
  std::string appCode = "kept";
  EXPECT_EQ(Buy(Purchase(), appCode), MakeHResult(0x80040011));
  gone.join();
  EXPECT_EQ(appCode, "kept");
  const std::string text = ErrorText();
  SetSysEventLog(nullptr);
  EXPECT_NE(text.find(kApprovalNotKept), std::string::npos) << text;
  EXPECT_TRUE(SaysOutcomeUnknown(text)) << text;
  EXPECT_NE(OutcomeOf(false, "H17", text), TOutcome::Declined) << text;
  std::string texts;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& part : entry.strings) texts += part + "|";
  }
  for (const char* part : {"1111", "1000", "approval code 123456", kApprovalNotKept}) {
    EXPECT_NE(texts.find(part), std::string::npos) << part << " in " << texts;
  }
  EXPECT_EQ(texts.find("4111111111111111"), std::string::npos) << texts;
  const std::string log = ErrorLog();
  EXPECT_NE(log.find(std::string("OUTCOME UNKNOWN - ") + kApprovalNotKept), std::string::npos) << log;

  // The database back: the next transaction's start keeps the call's row.
  std::filesystem::remove(path);
  std::filesystem::rename(path + ".away", path);
  db_ = std::make_unique<TQVDatabase>(path);
  CDatabase::FlushSpool();
  const std::string columns = "RESULTCODE || '/' || AMT || '/' || ifnull(APPROVALCODE, '') || '/' || CLERK || '/' || "
                              "RECEIPTNO";
  EXPECT_EQ(Column(columns), std::vector<std::string>{"UNK/1000//C1/R77"});
  const std::vector<std::string> description = Column("DESCRIPTION");
  ASSERT_EQ(description.size(), 1u);
  EXPECT_TRUE(description[0].starts_with(std::string("OUTCOME UNKNOWN - ") + kApprovalNotKept)) << description[0];
  EXPECT_EQ(description[0].find(kEndedDuringCall), std::string::npos) << description[0];
}

}  // namespace
}  // namespace quorlen
