// The table of what each of KdrCom's answers echoes and the one test that
// reads it: every method of IRetail has its row; frames are read through the
// real answer classes of each row's layout; for every row the host's own
// answers (with every optional field empty, a decline, "AP DUPE", a return
// naming its sale's item, a completion carrying its original approval code,
// a new batch's first item, two declines alike) are the request's, and
// copies of other requests' answers (another kind, amount, item, original
// amount) are passed over; an answer alike the previous one on the line is
// the request's own, and a request whose answer could be alike it goes on a
// line of its own.
#include "KDRCom/com/answer_echoes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KDRCom/messages/batch_responses.h"
#include "KDRCom/messages/check_responses.h"
#include "KDRCom/messages/credit_responses.h"
#include "KDRCom/messages/debit_response.h"
#include "common/com/com_iretail.h"

namespace quorlen {
namespace {

constexpr char kFS = 0x1C;

std::string Joined(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : std::string(1, kFS)) + fields[i];
  return text;
}

// The frame read in the row's own layout, under the method's description
// where the layout's approval needs differ by kind.
TEchoedAnswer ReadIn(const TAnswerEcho& echo, const std::string& frame) {
  if (frame.empty()) return {};
  std::unique_ptr<CResponse> response;
  switch (echo.Layout) {
    case TAnswerKind::Credit:
      response = std::make_unique<CCTranResp>(std::string(echo.Method) == "CCPreAuthReq" ? "CC Pre-Auth" : "CC Purchase",
                                              frame, "", "", "");
      break;
    case TAnswerKind::Reversal:
      response = std::make_unique<CCReversalResp>("CC Partial Reversal", frame, "", "", "");
      break;
    case TAnswerKind::Debit:
      response = std::make_unique<CDBTranResp>("DB Purchase", frame, "", "", "");
      break;
    case TAnswerKind::Check:
      response = std::make_unique<CCHTranResp>(frame, "", "", "");
      break;
    case TAnswerKind::ECheck:
      response = std::make_unique<ECheckTranResp>("eCheck Verify", frame, "", "", "");
      break;
    case TAnswerKind::Balance:
      response = std::make_unique<CBalTranResp>(frame, "", "", "");
      break;
    case TAnswerKind::ItemReview:
      response = std::make_unique<CAdmItemRevResp>("Last Item Review", frame, "", "", "");
      break;
    case TAnswerKind::TotalsReview:
      response = std::make_unique<CAdmTotalRevResp>(frame, "", "", "");
      break;
    case TAnswerKind::ClearHost:
      response = std::make_unique<CAdmClrHostResp>(frame, "", "", "");
      break;
    case TAnswerKind::None:
      return {};
  }
  return EchoedAnswerOf(*response);
}

// The store holds item 3 of batch 12 for an earlier row.
bool HoldsItem3(const std::string& batch, const std::string& item) {
  return std::stoi("0" + batch) == 12 && std::stoi("0" + item) == 3;
}

const std::string kStatus = "061208134501000";
const std::string kDeclined = "061208134501051";
const std::string kNotCaptured = "0612081345010NC";

std::string Card(const std::string& item, const std::string& amount, const std::string& code = "654321",
                 const std::string& verbiage = "AP", const std::string& status = kStatus) {
  return Joined({"L1", verbiage, item.empty() ? "" : "0012", item, "5000", status, "", code, amount});
}
std::string CardDecline(const std::string& amount) { return Card("", amount, "", "DECLINED", kDeclined); }
std::string Debit(const std::string& item, const std::string& amount) {
  return Joined({"L1", "AP", "0012", item, "5000", kStatus, amount, "", "CH", "000002", "0000000002"});
}
std::string Reversal(const std::string& amount, const std::string& original) {
  return Joined({"L1", "REVERSED", kStatus, amount, original, "aAe00"});
}
std::string Check(const std::string& code, const std::string& amount) {
  return Joined({"T1", "APPROVED", kStatus, code, amount});
}
std::string CheckDecline(const std::string& amount) { return Joined({"T1", "DECLINED", kDeclined, "", amount}); }
std::string Totals() {
  return Joined({"L1", "000061208134501TOTALS", "00012", "2", "3000", "2", "3000", "0", "0", "0", "0", "0", "0"});
}

struct Case {
  const char* name;
  TEchoedRequest request;
  std::string frame;
  bool another;
};

// For each method: its own answers and other requests' copies.
std::vector<std::pair<std::string, std::vector<Case>>> Cases() {
  const TEchoedRequest sale{"1000", "", "", "", ""};
  const TEchoedRequest returned{"1000", "", "", "0", ""};
  const TEchoedRequest capture{"1000", "", "1000", "", "777777"};
  const TEchoedRequest voided{"1000", "", "", "3", ""};
  // A void of an item the store's own partial reversal brought from 12.00 down to 10.00.
  const TEchoedRequest reducedVoid{"1000", "", "", "3", "", "1200"};
  const TEchoedRequest debit{"1000", "1500", "", "", ""};
  const TEchoedRequest reversal{"500", "", "1000", "", "654321"};
  const TEchoedRequest none{};
  const std::vector<Case> saleCases = {
      {"its own approval, every optional field empty", sale, Card("0004", "1000", ""), false},
      {"its own approval after another's", sale, Card("0004", "1000"), false},
      {"its decline", sale, CardDecline("1000"), false},
      {"a decline alike the previous one", sale, CardDecline("1000"), false},
      {"the host's AP DUPE of the held item", sale, Card("0003", "1000", "654321", "AP DUPE"), false},
      {"a new batch's first item", sale, Joined({"L1", "AP", "0013", "0003", "1000", kStatus, "", "1", "1000"}),
       false},
      {"not captured, without batch or item", sale, Card("", "1000", "111111", "AP", kNotCaptured), false},
      {"another amount", sale, Card("0004", "1200"), true},
      {"another request's decline", sale, CardDecline("1200"), true},
      {"a held item", sale, Card("0003", "1000"), true},
      {"a return's credit amount", sale, Card("0004", "1000C"), true},
      {"a debit answer", sale, Debit("0004", "1000"), true},
      {"a batch answer", sale, Totals(), true},
      {"a check answer", sale, Check("654321", "1000"), true},
  };
  std::vector<std::pair<std::string, std::vector<Case>>> all = {
      {"CCPurchaseReq", saleCases},
      {"CCForceReq",
       {{"its own approval not captured, with the original approval code", capture,
         Card("", "1000", "777777", "AP", kNotCaptured), false},
        {"an approval not captured alike the previous answer's", capture,
         Card("", "1000", "555555", "AP", kNotCaptured), false},
        {"its own item", capture, Card("0004", "1000"), false},
        {"a held item", capture, Card("0003", "1000"), true},
        {"a sale's copy of another amount", capture, Card("0004", "1500"), true}}},
      {"CCPreAuthCompletion",
       {{"its own item", capture, Card("0004", "1000", "777777"), false},
        {"the pre-authorisation's approval, carrying the code the completion names", capture,
         Card("", "1000", "777777"), true},
        {"a held item", capture, Card("0003", "1000"), true}}},
      {"CCReturnReq",
       {{"its own item, a credit", returned, Card("0004", "1000C"), false},
        {"its own item, no credit mark", returned, Card("0004", "1000"), false},
        {"the sale's item it names", {"1000", "", "", "3", ""}, Card("0003", "1000C"), false},
        {"the sale's copy, naming the held item", returned, Card("0003", "1000"), true},
        {"another amount", returned, Card("0004", "900C"), true}}},
      {"CCVoidReq",
       {{"its item", voided, Card("0003", "1000"), false},
        {"its item without leading zeros", voided, Card("3", "1000"), false},
        {"a decline without an item", voided, CardDecline("1000"), false},
        {"another item", voided, Card("0007", "1000"), true},
        {"another amount", voided, Card("0003", "2000"), true},
        {"a reduced item's approval with the amount the host booked", reducedVoid, Card("0003", "1200"), false},
        {"a reduced item's approval with the reduced amount", reducedVoid, Card("0003", "1000"), false},
        {"a reduced item's approval with neither amount", reducedVoid, Card("0003", "1500"), true},
        {"a decline of the booked amount", reducedVoid, CardDecline("1200"), true},
        {"the booked amount for another item", reducedVoid, Card("0007", "1200"), true},
        {"the booked amount where the store changed no amount", voided, Card("0003", "1200"), true}}},
      {"CCAdjustmentReq",
       {{"its item", voided, Card("0003", "1000"), false},
        {"another item", voided, Card("0004", "1000"), true},
        {"an adjustment names its new amount, never one the item was booked at", reducedVoid, Card("0003", "1200"),
         true}}},
      {"CCPreAuthReq",
       {{"its own approval", sale, Card("", "1000", "222222"), false},
        {"the same approval code for another amount before", sale, Card("", "1000", "111111"), false},
        {"a decline alike the previous one", sale, CardDecline("1000"), false},
        {"an approval alike the previous pre-authorisation's: one code, one amount", sale, Card("", "1000", "111111"),
         false},
        {"another amount", sale, Card("", "1200", "111111"), true},
        {"a sale's held item", sale, Card("0003", "1000"), true}}},
      {"CHVerificationReq",
       {{"its approval", sale, Check("123456", "1000"), false},
        {"its decline", sale, CheckDecline("1000"), false},
        {"an approval alike the previous check's: one code, one amount", sale, Check("654321", "1000"), false},
        {"another amount's decline", sale, CheckDecline("1001"), true},
        {"a reversal's answer", sale, Reversal("1000", "2000"), true},
        {"a card answer", sale, Card("0004", "1000"), true}}},
      {"DBPurchase",
       {{"its own item", debit, Debit("0004", "1000"), false},
        {"its amount with the cash back", debit, Debit("0004", "1500"), false},
        {"another amount", debit, Debit("0004", "1800"), true},
        {"a held item", debit, Debit("0003", "1000"), true},
        {"a debit return's credit", debit, Debit("0004", "1000C"), true},
        {"a card answer with its AVS result", debit,
         Joined({"L1", "AP", "0012", "0004", "5000", kStatus, "Y", "654321", "1000"}), true}}},
      {"DBReturn",
       {{"its own item, a credit", sale, Debit("0004", "1000C"), false},
        {"a held item", sale, Debit("0003", "1000C"), true}}},
      {"CCParReversalReq",
       {{"its amounts", reversal, Reversal("500", "1000"), false},
        {"its new amount, no original", reversal, Reversal("500", ""), false},
        {"its new amount, an original of 0", reversal, Reversal("500", "0"), false},
        {"another new amount", reversal, Reversal("700", "1000"), true},
        {"another original amount", reversal, Reversal("500", "2000"), true},
        {"a card answer", reversal, Card("0004", "500"), true}}},
  };
  // What echoes nothing that can tell: the request goes on a line of its
  // own, and what comes on it is its answer.
  for (const char* method : {"BalanceReq", "ForceBalReq", "TotalsReviewReq", "SingleItemReviewReq",
                             "ThruItemReviewReq", "LastItemReviewReq", "ClearHostReq"}) {
    all.push_back({method,
                   {{"its totals", none, Totals(), false},
                    {"a card answer", none, Card("0004", "1000"), true},
                    {"a check answer", none, Check("1", "1000"), true}}});
  }
  for (const char* method : {"ECheckVerification", "ECheckVoid", "ECheckOverride", "ECheckDeposit"}) {
    all.push_back({method,
                   {{"its answer", none, "TWL ECHECK 0001 AUTH NUM 123456", false},
                    {"a decline", none, "TWL ECHECK 0001 DECLINED", false}}});
  }
  return all;
}

TEST(AnswerEchoesTest, EveryMethodOfIRetailHasItsRowInTheOrderOfTheMethodList) {
#define QUORLEN_METHOD_NAME(Name, ...) #Name,
  const std::vector<std::string> methods = {QUORLEN_IRETAIL_METHODS(QUORLEN_METHOD_NAME)};
#undef QUORLEN_METHOD_NAME
  std::vector<std::string> rows;
  for (const TAnswerEcho& echo : AnswerEchoes()) rows.push_back(echo.Method);
  EXPECT_EQ(rows, methods);
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    SCOPED_TRACE(echo.Method);
    EXPECT_EQ(AnswerEchoOf(echo.Method), &echo);
    // A row that compares nothing says why, and its request goes on a fresh line.
    const bool compares = echo.Amount != TAmountEcho::None || echo.Item != TItemEcho::None || echo.OriginalAmount;
    EXPECT_EQ(compares, std::string(echo.Reason).empty());
    if (echo.Layout != TAnswerKind::None) { EXPECT_EQ(echo.FreshLine, !compares); }
  }
  EXPECT_EQ(AnswerEchoOf("NoSuchMethod"), nullptr);
}

TEST(AnswerEchoesTest, EachRowTakesTheHostsOwnAnswersAndPassesOverOtherRequests) {
  std::set<std::string> covered;
  for (const auto& [method, cases] : Cases()) {
    const TAnswerEcho* echo = AnswerEchoOf(method);
    ASSERT_NE(echo, nullptr) << method;
    covered.insert(method);
    for (const Case& c : cases) {
      SCOPED_TRACE(method + ": " + c.name);
      const TEchoedAnswer answer = ReadIn(*echo, c.frame);
      const bool anotherKind = !answer.Whole && WholeAsAnotherKind(c.frame, *echo);
      EXPECT_EQ(NamesAnotherRequest(*echo, c.request, answer, anotherKind, HoldsItem3), c.another);
    }
  }
  // Every row that sends a frame has its cases.
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    if (echo.Layout != TAnswerKind::None) { EXPECT_TRUE(covered.contains(echo.Method)) << echo.Method; }
  }
}

// Only the void's row reads the store for the amount an item was booked at
// before the store's own partial reversal, by the item and amount it sends.
TEST(AnswerEchoesTest, OnlyAVoidAsksTheStoreForTheAmountItsItemWasBookedAt) {
  static std::vector<std::string> asked;
  const auto booking = [](const std::string& item, const std::string& cents) -> std::optional<std::string> {
    asked.push_back(item + "/" + cents);
    return item == "3" ? std::optional<std::string>("1200") : std::nullopt;
  };
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    SCOPED_TRACE(echo.Method);
    asked.clear();
    const TEchoedRequest request = WithBookedAmount(echo, {"1000", "", "", "3", ""}, booking);
    const bool isVoid = std::string(echo.Method) == "CCVoidReq";
    EXPECT_EQ(request.BookedAmount, isVoid ? "1200" : "");
    EXPECT_EQ(asked, isVoid ? std::vector<std::string>{"3/1000"} : std::vector<std::string>{});
  }
  const TAnswerEcho& voidRow = *AnswerEchoOf("CCVoidReq");
  asked.clear();
  EXPECT_EQ(WithBookedAmount(voidRow, {"1000", "", "", "4", ""}, booking).BookedAmount, "");
  // An amount that reads as none asks nothing.
  EXPECT_EQ(WithBookedAmount(voidRow, {"", "", "", "3", ""}, booking).BookedAmount, "");
  EXPECT_EQ(WithBookedAmount(voidRow, {"0", "", "", "3", ""}, booking).BookedAmount, "");
  EXPECT_EQ(WithBookedAmount(voidRow, {"10.00", "", "", "3", ""}, booking).BookedAmount, "");
  EXPECT_EQ(asked, std::vector<std::string>{"4/1000"});
  EXPECT_EQ(WithBookedAmount(voidRow, {"1000", "", "", "3", ""}, nullptr).BookedAmount, "");
}

// The could-be-alike decision the link makes before a request goes on the
// held line: where a copy of the previous answer there would pass as the
// request's own (same kind, same amount, no item that tells), the request
// goes on a line of its own; where a field tells the copy apart, it stays.
TEST(AnswerEchoesTest, ARequestWhoseAnswerCouldBeAlikeThePreviousOneGoesOnALineOfItsOwn) {
  const TEchoedRequest sale{"1000", "", "", "", ""};
  const TEchoedRequest voided{"1000", "", "", "3", ""};
  const struct {
    const char* method;
    const char* name;
    TEchoedRequest request;
    std::string previous;
    bool alike;
  } cases[] = {
      {"CCPreAuthReq", "a pre-authorisation of the previous one's amount", sale, Card("", "1000", "123456"), true},
      {"CCPreAuthReq", "a pre-authorisation of another amount", sale, Card("", "1500", "123456"), false},
      {"CCPreAuthReq", "a pre-authorisation after a sale's approval", sale, Card("0003", "1000"), false},
      {"CHVerificationReq", "a check of the previous one's amount", sale, Check("123456", "1000"), true},
      {"CHVerificationReq", "a check of another amount", sale, Check("123456", "1001"), false},
      {"CCPurchaseReq", "a sale after a sale of its amount, whose item the store holds", sale, Card("0003", "1000"),
       false},
      {"CCPurchaseReq", "a sale after a decline of its amount", sale, CardDecline("1000"), true},
      {"CCVoidReq", "a void right after its sale", voided, Card("0003", "1000"), true},
      {"TotalsReviewReq", "a review after a sale", {}, Card("0003", "1000"), false},
      {"TotalsReviewReq", "a review after a review", {}, Totals(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + ": " + c.name);
    const TAnswerEcho* echo = AnswerEchoOf(c.method);
    ASSERT_NE(echo, nullptr);
    const TEchoedAnswer copy = ReadIn(*echo, c.previous);
    const bool anotherKind = !copy.Whole && WholeAsAnotherKind(c.previous, *echo);
    EXPECT_EQ(!NamesAnotherRequest(*echo, c.request, copy, anotherKind, HoldsItem3), c.alike);
  }
}

// A frame that cannot be read in any layout names no request: it is refused
// as the answer (the time-out path), never passed over as a copy.
TEST(AnswerEchoesTest, AFrameNoLayoutReadsNamesNoRequest) {
  const TEchoedRequest sale{"1000", "", "", "", ""};
  std::vector<std::string> frames = {"", "\xFF\xFE garbage", std::string(3, '\0') + Card("0004", "1000")};
  const std::vector<std::string> fields = {"L1", "AP", "0012", "0004", "5000", kStatus, "", "654321", "1000"};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::vector<std::string> nul = fields;
    nul[i].insert(nul[i].size() / 2, 1, '\0');
    frames.push_back(Joined(nul));
    frames.push_back(Joined(std::vector<std::string>(fields.begin(), fields.begin() + static_cast<long>(i))) + kFS);
  }
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    if (echo.Layout == TAnswerKind::None || echo.Layout == TAnswerKind::ECheck) continue;
    for (const std::string& frame : frames) {
      SCOPED_TRACE(std::string(echo.Method) + ": " + frame.substr(0, 40));
      const TEchoedAnswer answer = ReadIn(echo, frame);
      if (answer.Whole) continue;
      EXPECT_FALSE(NamesAnotherRequest(echo, sale, answer, WholeAsAnotherKind(frame, echo), HoldsItem3));
    }
  }
}

}  // namespace
}  // namespace quorlen
