// The check verification, the debit, batch and administrative methods
// through KdrCom's Retail object in this process: their argument rules, what
// the first processor's host (tests/peers/tarnwell_host.py behind the
// simulated modem) receives, what they answer and store, and their time-outs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KDRCom/messages/batch_requests.h"
#include "KDRCom/messages/check_request.h"
#include "KDRCom/messages/debit_requests.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/KDRCom/com/retail_fixture.h"
#include "tests/linkservers/link/host_link_fixture.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/link_test_windows.h"

namespace quorlen {
namespace {

// Runs tables of calls against the simulated modem host, each call wrapped as a Call so that
// structs, plain functions and the lambdas from Admin fit the same loop. Every call has a partner
// that builds the expected host message from the same values, except the debit reversal, which is
// refused. The tests go from refusals, which must leave no trace, through accepted calls to
// time-outs, where it matters whether the message had already gone out. Host, engine and database
// belong to the fixture, so what one case leaves behind can reach the next unless the loop clears
// it.
const std::string kTrack2 = "4111111111111111=25121011000012345678";
const std::string kPin = "1234567890ABCDEF";
const std::string kKsn = "FFFF987654321000";

const char* const kBadCheckType =
    "Invalid Check Type.  Should be 1 to 8.  TARNWELL CHECK'S should be Business or Personal.  1 for Personal and 2 "
    "for Business.";
const char* const kBadParameter = "Invalid parameter passed";
const char* const kDateAndTime = "Either Date & Time both should be present or none should be present";
const char* const kNotSupported = "This Transaction is currently not Supported";

// The host's answers, with "|" for each field separator.
std::string Fs(std::string text) {
  // Replaces each bar, so an answer text written here cannot contain a bar of its own.
  for (char& c : text) c = c == '|' ? testing::kFS : c;
  return text;
}
// The fourth field, 123456, is what the check verification answers and what APPROVALCODE stores.
const std::string kCheckAnswer = Fs("T1|APPROVED|0612081345010001|123456|2500C");
const std::string kDebitAnswer = Fs("D1|APPROVED|0007|0012|15000|061208134501000|2500||01|123456|0000654321");
const std::string kBalanceAnswer =
    Fs("L1|000061208134501BATCH, ACCEPTED|0012|3|4500|2|5000|1|500C|0|0|0|0|123456");
// The second field packs three things: 000 is stored as RESULTCODE, twelve digits follow, and the
// remaining REVIEWED is stored as DESCRIPTION. The declined answer below differs in starting with
// 051.
const std::string kReviewAnswer = Fs("L1|000061208134501REVIEWED|00012|3|4500C|trailing");
const std::string kDeclinedReview = Fs("L1|051061208134501DECLINED|00012|3|4500C|trailing");
// A trailing C makes an amount negative: the final 25C is stored as -25 in SETTLE_DBRETURNAMT.
const std::string kTotalsAnswer = Fs("L1|000061208134501REVIEWED|00012|3|4500C|2|5000|1|500C|0|0|0|25C");

// A call of one method: its HRESULT and its answer (for the administrative
// methods the fail reason, then "/" and the success flag).
using Call = std::function<HRESULT(CRetail&, std::string& answer)>;

// The defaults are a valid request of type 8, the type with the strictest rules here: it needs a
// check number and a personalOrBusiness value that type 5 does not ask for.
struct Check {
  ComLong type = 8, amount = 2500;
  std::string customer = "CUST1", date = "20061208";
  ComLong state = 7, personalOrBusiness = 2;
  std::string checkNo = "1001", addCustomer = "ADD1";

  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.CHVerificationReq(type, amount, customer, date, state, personalOrBusiness, checkNo, addCustomer,
                                    "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", answer);
  }
  // The request takes its arguments in another order than the method, with the amount after the
  // date, and wants the state as text. A change to the fixed texts in the call has to be made here
  // as well.
  std::string Message() const {
    return testing::MessageOf(CCHVerTranReq(type, customer, date, amount, std::to_string(state), personalOrBusiness,
                                            checkNo, addCustomer, "", "", "C1", "M1", "B1", ""));
  }
};

// Date and time start empty, which is allowed; the rule only refuses one without the other.
struct DebitPurchase {
  ComBool override = 0;
  ComLong amount = 2500, cashBack = 0;
  std::string date, time;

  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.DBPurchase(override, kTrack2, kPin, kKsn, amount, cashBack, date, time, "", "", "C1", "M1", "B1",
                             "", "u1", "u2", "u3", answer);
  }
  // Compares with kComTrue instead of testing for non-zero, so a case that wants the override has
  // to set exactly that value.
  std::string Message() const {
    return testing::MessageOf(CDBPurTranReq(override == kComTrue, "", amount, cashBack, kTrack2, kPin, kKsn, date,
                                            time, "", "C1", "M1", "B1"));
  }
};

// Carries two date and time pairs, the earlier transaction's and the current one, and each has to
// be whole or empty by itself.
struct DebitReturn {
  ComLong itemNo = 12;
  std::string orgDate, orgTime, currDate, currTime;

  HRESULT operator()(CRetail& retail, std::string& answer) const {
    return retail.DBReturn(0, kTrack2, kPin, kKsn, 2500, "0007", itemNo, "123456", "0000654321", orgDate, orgTime,
                           currDate, currTime, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", answer);
  }
  // Here "0000654321" comes before "123456", the reverse of the method's order. Both are strings,
  // so a mix-up would compile and show only as a message that does not match.
  std::string Message() const {
    return testing::MessageOf(CDBRetTranReq(false, "", 2500, kTrack2, kPin, kKsn, "0007", itemNo, "0000654321",
                                            "123456", orgDate, orgTime, currDate, currTime, "", "C1", "M1", "B1"));
  }
};

// Has the signature of a Call, so the tables can name it directly. BalanceMessage repeats the same
// numbers by hand, and the two have to be changed together.
HRESULT Balance(CRetail& retail, std::string& answer) {
  return retail.BalanceReq(2, 5000, 1, 500, 0, 0, 0, 0, 3, "0012", "", "", "C1", "M1", "B1", "", "u1", "u2", "u3",
                           answer);
}
std::string BalanceMessage() {
  return testing::MessageOf(CBalTranReq("", 2, 5000, 1, 500, 0, 0, 0, 0, 3, "0012", "", "C1", "M1", "B1", ""));
}

// An administrative method (`kind` names it) with item `itemNo`.
Call Admin(const std::string& kind, ComLong itemNo = 0) {
  // Captures by value, because the Call is kept in a table and runs after the arguments of Admin
  // are gone.
  return [kind, itemNo](CRetail& retail, std::string& answer) {
    // 7 is neither of the flag values the tests expect from a finished call, 0 and 1, so a flag
    // the method left alone shows up as "/7".
    ComBool success = 7;
    // Stays S_FALSE if kind matches none of the four names; no table expects that result, so a
    // misspelt name fails its case.
    HRESULT result = S_FALSE;
    if (kind == "Single Item Review") {
      result = retail.SingleItemReviewReq(itemNo, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", answer, success);
    } else if (kind == "Thru Item Review") {
      result = retail.ThruItemReviewReq(itemNo, "", "", "C1", "M1", "B1", "", "u1", "u2", "u3", answer, success);
    } else if (kind == "Totals Review") {
      result = retail.TotalsReviewReq("", "", "C1", "M1", "B1", "", "u1", "u2", "u3", answer, success);
    } else if (kind == "Last Item Review") {
      result = retail.LastItemReviewReq("", "", "C1", "M1", "B1", "", "u1", "u2", "u3", answer, success);
    }
    // Added after a refusal too: an answer that held "kept" then reads "kept/7", while an approved
    // review gives "000/1" and a declined one "051/0".
    answer += "/" + std::to_string(success);
    return result;
  };
}
std::string AdminMessage(const std::string& kind, ComLong itemNo = 0) {
  // The same kind text that selects the method in Admin is passed to the request, so its spelling
  // has to suit both.
  return testing::MessageOf(CAdminTranReq(kind, "", itemNo, "", "C1", "M1", "B1", ""));
}

HRESULT Reversal(CRetail& retail, std::string& answer) {
  return retail.DBReversal(1, "4111111111111111", "R1", 2500, 0, "", "", "", "", "C1", "M1", "B1", "", "u1", "u2",
                           "u3", answer);
}

// The copy starts from the defaults when given {}, so With<Check>({}, ...) setting type to 0 keeps
// the amount 2500 and the other fields.
template <typename T>
T With(T value, const std::function<void(T&)>& change) {
  change(value);
  return value;
}

using RetailMethodsTest = testing::RetailTest<testing::HostLinkTest>;

TEST_F(RetailMethodsTest, TheRulesFailInTheirOrderWithoutTouchingTheHost) {
  struct Case {
    const char* name;
    Call call;
    HRESULT result;
    const char* text;
  };
  // Limits are tested from just outside: check types 0 and 9, state codes -1 and 100, item 10000.
  // The accepted cases below hold the other side with types 5 and 8, state 99 and item 9999. Where
  // a row breaks two rules, the expected code gives the order: state 100 with no check number
  // yields 0x80040004, not 0x80040043. A whole earlier date pair does not excuse a current date
  // without its time.
  const Case cases[] = {
      {"check type 0", With<Check>({}, [](Check& c) { c.type = 0; }), MakeHResult(0x80040033), kBadCheckType},
      {"check type 9", With<Check>({}, [](Check& c) { c.type = 9; }), MakeHResult(0x80040033), kBadCheckType},
      {"type 8 neither personal nor business", With<Check>({}, [](Check& c) { c.personalOrBusiness = 3; }),
       MakeHResult(0x80040033), kBadCheckType},
      {"state code 100", With<Check>({}, [](Check& c) { c.state = 100; }), MakeHResult(0x80040004), kBadParameter},
      {"state code -1", With<Check>({}, [](Check& c) { c.state = -1; }), MakeHResult(0x80040004), kBadParameter},
      {"type 8 without a check number", With<Check>({}, [](Check& c) { c.checkNo = ""; }), MakeHResult(0x80040043),
       "Invalid Check Number.  Check Number is a must for Tarnwell Check's"},
      {"the state code is tested before the check number",
       With<Check>({}, [](Check& c) { c.checkNo = "", c.state = 100; }), MakeHResult(0x80040004), kBadParameter},
      {"a customer id longer than its field", With<Check>({}, [](Check& c) { c.customer = std::string(20, '1'); }),
       MakeHResult(0x80040004), kBadParameter},
      {"debit purchase date without time", With<DebitPurchase>({}, [](DebitPurchase& d) { d.date = "061208"; }),
       MakeHResult(0x80040201), kDateAndTime},
      {"debit purchase time without date", With<DebitPurchase>({}, [](DebitPurchase& d) { d.time = "1345"; }),
       MakeHResult(0x80040201), kDateAndTime},
      {"debit return earlier date without time", With<DebitReturn>({}, [](DebitReturn& d) { d.orgDate = "061208"; }),
       MakeHResult(0x80040201), kDateAndTime},
      {"debit return earlier pair whole, current date alone",
       With<DebitReturn>({}, [](DebitReturn& d) { d.orgDate = "061208", d.orgTime = "1345", d.currDate = "061209"; }),
       MakeHResult(0x80040201), kDateAndTime},
      {"debit return current time alone", With<DebitReturn>({}, [](DebitReturn& d) { d.currTime = "1345"; }),
       MakeHResult(0x80040201), kDateAndTime},
      {"single item review of item 10000", Admin("Single Item Review", 10000), MakeHResult(0x80040004),
       kBadParameter},
      {"review through item 10000", Admin("Thru Item Review", 10000), MakeHResult(0x80040004), kBadParameter},
      {"debit reversal", Reversal, MakeHResult(0x80040206), kNotSupported},
  };
  Start("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer = "kept";
    // Tells the administrative rows by the word "item" in their name, because their answers carry
    // the flag. A new row that is not made by Admin must not use that word, and one that is has to
    // contain it.
    const bool admin = std::string(c.name).find("item") != std::string::npos;
    EXPECT_EQ(c.call(*Retail(), answer), c.result);
    EXPECT_EQ(ErrorText(), c.text);
    EXPECT_EQ(answer, admin ? "kept/7" : "kept");
  }
  // Checks the dialling and not just the messages: a refused call must not even open the line.
  EXPECT_TRUE(modem_->Dials().empty());
  EXPECT_TRUE(Column("QVID").empty());
  EXPECT_EQ(LastRequest(), "");

  // The debit reversal answers the same when the link does not run; every other method finds that first.
  engine_->StopCommThread();
  std::string answer = "kept";
  EXPECT_EQ(Reversal(*Retail(), answer), MakeHResult(0x80040206));
  EXPECT_EQ(ErrorText(), kNotSupported);
  // Check type 0 would give 0x80040033 on a running link. Getting 0x80040030 shows that the state
  // of the link is tested before the arguments.
  EXPECT_EQ(With<Check>({}, [](Check& c) { c.type = 0; })(*Retail(), answer), MakeHResult(0x80040030));
  EXPECT_EQ(ErrorText(), "Server Not Running");
  EXPECT_EQ(answer, "kept");
}

TEST_F(RetailMethodsTest, AcceptedCallsReachTheHostAndTheDatabase) {
  struct Case {
    const char* name;
    Call call;
    std::string message;  // what the host receives
    std::string hostAnswer;
    std::string answer;  // what the method answers
    std::vector<std::pair<const char*, std::string>> columns;  // of the stored row
    // True for the debit and check calls, whose message the engine keeps; after a balance or an
    // administrative call the last request has to be empty.
    bool keepsLastRequest;
  };
  const DebitPurchase cashBack = With<DebitPurchase>({}, [](DebitPurchase& d) { d.cashBack = 500; });
  const DebitPurchase override = With<DebitPurchase>({}, [](DebitPurchase& d) {
    d.override = kComTrue, d.date = "061208", d.time = "1345";
  });
  // Zero is a valid item number here and must not be taken for a missing one.
  const DebitReturn itemZero = With<DebitReturn>({}, [](DebitReturn& d) { d.itemNo = 0; });
  const Check ownCheck;
  // Takes three values at once that type 8 would refuse or that lie on a limit: personalOrBusiness
  // 3, no check number and state 99.
  const Check otherService =
      With<Check>({}, [](Check& c) { c.type = 5, c.personalOrBusiness = 3, c.checkNo = "", c.state = 99; });
  // The override turns TRANTYPE from 100 into 102, and a cash back of 0 leaves CASHBACKAMT empty
  // instead of storing 0. Item -3 goes to the host as given, since the item rule tested above is
  // an upper limit.
  const Case cases[] = {
      {"debit purchase with cash back", cashBack, cashBack.Message(), kDebitAnswer, "000",
       {{"TRANTYPE", "100"}, {"CASHBACKAMT", "500"}, {"RESULTCODE", "000"}, {"CLERK_RAW", "u1"}}, true},
      {"debit purchase override with date and time", override, override.Message(), kDebitAnswer, "000",
       {{"TRANTYPE", "102"}, {"CASHBACKAMT", ""}}, true},
      {"debit return of item 0", itemZero, itemZero.Message(), kDebitAnswer, "000",
       {{"DEBIT_TRACENO", "0000654321"}, {"RESULTCODE", "000"}}, true},
      {"check verification of type 8", ownCheck, ownCheck.Message(), kCheckAnswer, "123456",
       {{"TRANTYPE", "200"}, {"APPROVALCODE", "123456"}, {"REGISTER_RAW", "u3"}}, true},
      {"check type 5 takes any personal-or-business value, state code 99", otherService, otherService.Message(), kCheckAnswer,
       "123456", {{"TRANTYPE", "200"}}, true},
      {"balance", Balance, BalanceMessage(), kBalanceAnswer, "123456",
       {{"SETTLE_CCPURCHASECNT", "2"}, {"SETTLE_CCPURCHASEAMT", "5000"}, {"SETTLE_CCRETURNAMT", "-500"},
        {"SETTLE_BATCHCNT", "3"}, {"CLERK", "C1"}},
       false},
      {"single item review approved", Admin("Single Item Review", 9999), AdminMessage("Single Item Review", 9999),
       kReviewAnswer, "000/1", {{"RESULTCODE", "000"}, {"DESCRIPTION", "REVIEWED"}}, false},
      {"single item review declined", Admin("Single Item Review", -3), AdminMessage("Single Item Review", -3),
       kDeclinedReview, "051/0", {{"RESULTCODE", "051"}}, false},
      {"last item review", Admin("Last Item Review"), AdminMessage("Last Item Review"), kReviewAnswer, "000/1",
       {{"RESULTCODE", "000"}}, false},
      {"totals review", Admin("Totals Review"), AdminMessage("Totals Review"), kTotalsAnswer, "000/1",
       {{"TRANTYPE", "300"}, {"SETTLE_DBRETURNAMT", "-25"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves the table with this case's row alone, which the comparison with one-element vectors
    // below depends on.
    db_->RunWriteTransaction([&] { db_->Exec("delete from qvtransaction"); });
    StartHost("{\"default\": \"" + testing::Json(c.hostAnswer) + "\"}");
    std::string answer;
    // A declined review has to pass here too: the host's 051 is reported through the answer and
    // the flag, not through the HRESULT.
    ASSERT_EQ(c.call(*Retail(), answer), S_OK) << ErrorText();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    for (const auto& [column, value] : c.columns) EXPECT_EQ(Column(column), std::vector<std::string>{value}) << column;
    EXPECT_EQ(LastRequest(), c.keepsLastRequest ? c.message : "");
  }
  // The messages compared above are built with the request classes themselves, so they would
  // follow a change in those classes. This literal text would not.
  EXPECT_NE(cashBack.Message().find("090001"), std::string::npos);
}

TEST_F(RetailMethodsTest, TimeOutsEndAtOnceWithOneMessage) {
  const struct {
    const char* name;
    Call call;
  } cases[] = {
      {"check verification", Check()},
      {"balance", Balance},
      {"single item review", Admin("Single Item Review", 3)},
      {"totals review", Admin("Totals Review")},
  };
  ::setenv(kLinkWindowsVariable, testing::kSilentHostLinkWindows, 1);
  // The table is not emptied between these cases, because the check after the loop counts the rows
  // of all of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartHost(R"({"silent": true})");
    std::string answer = "kept";
    EXPECT_EQ(c.call(*Retail(), answer), MakeHResult(0x80040020));
    // It went out: the host may have acted on it, and it keeps a row of
    // unknown outcome, as every journalled call does.
    EXPECT_EQ(ErrorText(), "Connection Timed out - sent, outcome unknown");
    // Counted for each case: once the message has gone out, the time-out must not lead to a second
    // sending.
    EXPECT_EQ(Count("message"), 1u);
    // Both forms mean an untouched answer; the administrative calls add their flag, and its 7
    // shows that the method did not set that either.
    EXPECT_TRUE(answer == "kept" || answer == "kept/7") << answer;
  }
  // Parentheses make this a vector of four equal codes, one for each case, so a missing row or a
  // second one fails the test.
  EXPECT_EQ(Column("RESULTCODE"), std::vector<std::string>(std::size(cases), kOutcomeUnknownCode));
}

TEST_F(RetailMethodsTest, ADebitPurchaseThatTimedOutBeforeSendingIsTriedOnceMore) {
  // The line is busy with another exchange past the purchase's deadline, so
  // nothing of the purchase went out when its first exchange timed out.
  ::setenv(kLinkWindowsVariable, testing::kShortDeadlineWindows, 1);
  const DebitPurchase purchase;
  // The other exchange gets an answer of its own: the same answer again on
  // the line would be a repeat.
  StartHost(R"({"slow": 1.0, "answers": {"000200": "OTHER"}, "default": ")" + testing::Json(kDebitAnswer) + "\"}");
  // Written by the other thread, so it may be read only after the join.
  TResult other;
  // Needs a thread of its own because the exchange has to hold the line while the purchase is made
  // from this one.
  std::thread first([&] { other = Exchange(Request("000200")); });
  // Waits until the host has the first message. Without this the purchase could get the line first
  // and would not time out.
  ASSERT_TRUE(modem_->WaitFor({"message", Hex(Request("000200"))}));
  std::string answer;
  EXPECT_EQ(purchase(*Retail(), answer), S_OK) << ErrorText();
  first.join();
  EXPECT_EQ(other.Code, 0);
  EXPECT_EQ(answer, "000");
  // The purchase appears once, after the other request, although it was tried twice: its first try
  // sent nothing. That is what makes a second try allowable here, while the calls in the time-out
  // test above, already sent, are not repeated.
  EXPECT_EQ(Messages(), (std::vector<std::string>{Request("000200"), purchase.Message()}));
}

}  // namespace
}  // namespace quorlen
