// Every method of KdrCom's Retail object that sends a request, in this
// process, over the IP link to the host's IP side, which takes each request
// and answers none: each leaves the row of an unknown outcome holding what
// its request carried (amount, second amount, card, clerk, receipt, kind) as
// the table of what such a row keeps says, and the error log names its
// amount and kind. The walk starts from the table of what each answer
// echoes, the link's own list of the kinds it sends, so a kind added there
// without its row in the table of what is kept, or without a call here,
// fails.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "KDRCom/com/answer_echoes.h"
#include "KDRCom/com/unknown_row_keeps.h"
#include "KDRCom/messages/request.h"
#include "common/com/link_failures.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/KDRCom/com/retail_fixture.h"
#include "tests/linkservers/link/ip_link_fixture.h"

namespace quorlen {
namespace {

const std::string kTrack2 = "4111111111111111=25121011000012345678";
const std::string kVisa = "4111111111111111";
const std::string kMicr = "T123456789A987654C1001";
// The caller's texts as the server hands them over (clerk, receipt,
// register), and the clerk id it sends: the clerk's last four characters.
const std::string kClerk = "CLK0042";
const std::string kClerkId = "0042";
const std::string kReceipt = "R 77";
const std::string kHostReceipt = "R77";
const std::string kRegister = "REG3";

// A call of one method, and the amount its row must hold (cents; empty:
// none) with the second amount.
struct TKindCall {
  std::function<HRESULT(CRetail&, std::string&)> Make;
  std::string Amount;
  std::string Amount2;
  // The row's kind as the store names it.
  std::string Type;
};

HRESULT Admin(HRESULT (CRetail::*method)(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                          ComText, ComTextRef, ComBoolRef),
              CRetail& r, std::string& out) {
  ComBool success = 0;
  return (r.*method)("", "", kClerkId, "M1", "B1", "", kClerk, kReceipt, kRegister, out, success);
}
HRESULT Item(HRESULT (CRetail::*method)(ComLong, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                         ComText, ComText, ComTextRef, ComBoolRef),
             CRetail& r, std::string& out) {
  ComBool success = 0;
  return (r.*method)(3, "", "", kClerkId, "M1", "B1", "", kClerk, kReceipt, kRegister, out, success);
}

HRESULT Capture(bool completion, ComLong cents, CRetail& r, std::string& out) {
  auto method = completion ? &CRetail::CCPreAuthCompletion : &CRetail::CCForceReq;
  return (r.*method)(0, kComTrue, 0, 0, 0, 0, 0, cents, cents, "654321", 0, "Y", "A", "123456789012345", "AB12", "5",
                     "00", kHostReceipt, "", kTrack2, "", "", "M", "", "", kClerkId, "M1", "B1", "", "", "", "", "",
                     kClerk, kReceipt, kRegister, out);
}

// Every method that sends, each with an amount of its own.
std::map<std::string, TKindCall> Calls() {
  return {
      {"CCPurchaseReq",
       {[](CRetail& r, std::string& out) {
          return r.CCPurchaseReq(0, kComTrue, 0, 0, 0, 0, 2001, 0, "", "", kHostReceipt, "", kTrack2, "", "", "", "",
                                 "", "", kClerkId, "M1", "B1", "", kClerk, kReceipt, kRegister, out);
        },
        "2001", "", "1"}},
      {"CCReturnReq",
       {[](CRetail& r, std::string& out) {
          return r.CCReturnReq(0, 0, 0, 0, 2002, 0, kTrack2, "", "", "", "0012", 3, 61208, 134501, "", "", kClerkId,
                               "M1", "B1", "", kClerk, kReceipt, kRegister, out);
        },
        "2002", "", "4"}},
      {"CCForceReq", {[](CRetail& r, std::string& out) { return Capture(false, 2003, r, out); }, "2003", "", "3"}},
      {"CCPreAuthCompletion",
       {[](CRetail& r, std::string& out) { return Capture(true, 2004, r, out); }, "2004", "", "12"}},
      {"CCVoidReq",
       {[](CRetail& r, std::string& out) {
          return r.CCVoidReq(kVisa, "1229", 2005, 3, "", "", kClerkId, "M1", "B1", "", "", kClerk, kReceipt, kRegister,
                             out);
        },
        "2005", "", "6"}},
      {"CCAdjustmentReq",
       {[](CRetail& r, std::string& out) {
          return r.CCAdjustmentReq(0, kVisa, "1229", 2006, 3, 0, "", "", kClerkId, "M1", "B1", "", kClerk, kReceipt,
                                   kRegister, out);
        },
        "2006", "", "9"}},
      {"CCPreAuthReq",
       {[](CRetail& r, std::string& out) {
          return r.CCPreAuthReq(0, kComTrue, 0, 0, 0, 2007, "", "", kTrack2, "", "", "", "", "", "", kClerkId, "M1",
                                "B1", "", kClerk, kReceipt, kRegister, out);
        },
        "2007", "", "7"}},
      {"CCParReversalReq",
       {[](CRetail& r, std::string& out) {
          return r.CCParReversalReq(0, kVisa, "1229", 2008, 2500, "654321", "A", "123456789012345", "", kComTrue, 0, 0,
                                    0, "", "", kClerkId, "M1", "B1", "", kClerk, kReceipt, kRegister, out);
        },
        "2008", "", "8"}},
      {"CHVerificationReq",
       {[](CRetail& r, std::string& out) {
          return r.CHVerificationReq(8, 2009, "CUST1", "20061208", 7, 2, "1001", "ADD1", "", "", kClerkId, "M1", "B1",
                                     "", kClerk, kReceipt, kRegister, out);
        },
        "2009", "", "200"}},
      {"DBPurchase",
       {[](CRetail& r, std::string& out) {
          return r.DBPurchase(0, kTrack2, "1234567890ABCDEF", "FFFF987654321000", 2010, 0, "", "", "", "", kClerkId,
                              "M1", "B1", "", kClerk, kReceipt, kRegister, out);
        },
        "2010", "", "100"}},
      {"DBReturn",
       {[](CRetail& r, std::string& out) {
          return r.DBReturn(0, kTrack2, "1234567890ABCDEF", "FFFF987654321000", 2011, "0007", 12, "123456",
                            "0000654321", "", "", "", "", "", "", kClerkId, "M1", "B1", "", kClerk, kReceipt,
                            kRegister, out);
        },
        "2011", "", "101"}},
      {"BalanceReq",
       {[](CRetail& r, std::string& out) {
          return r.BalanceReq(2, 5000, 1, 500, 0, 0, 0, 0, 3, "0012", "", "", kClerkId, "M1", "B1", "", kClerk,
                              kReceipt, kRegister, out);
        },
        "", "", "302"}},
      {"SingleItemReviewReq",
       {[](CRetail& r, std::string& out) { return Item(&CRetail::SingleItemReviewReq, r, out); }, "", "", ""}},
      {"ThruItemReviewReq",
       {[](CRetail& r, std::string& out) { return Item(&CRetail::ThruItemReviewReq, r, out); }, "", "", ""}},
      {"LastItemReviewReq",
       {[](CRetail& r, std::string& out) { return Admin(&CRetail::LastItemReviewReq, r, out); }, "", "", ""}},
      {"ForceBalReq",
       {[](CRetail& r, std::string& out) { return Admin(&CRetail::ForceBalReq, r, out); }, "", "", "301"}},
      {"ClearHostReq",
       {[](CRetail& r, std::string& out) { return Admin(&CRetail::ClearHostReq, r, out); }, "", "", ""}},
      {"TotalsReviewReq",
       {[](CRetail& r, std::string& out) { return Admin(&CRetail::TotalsReviewReq, r, out); }, "", "", "300"}},
      {"ECheckVerification",
       {[](CRetail& r, std::string& out) {
          return r.ECheckVerification("P", 0, kMicr, "1001", "20.12", "20.00", "D", "D98765432", "CA", "MID01", kClerk,
                                      kReceipt, kRegister, out);
        },
        "2012", "2000", "204"}},
      {"ECheckVoid",
       {[](CRetail& r, std::string& out) {
          return r.ECheckVoid(kMicr, "20.13", "20.00", "MID01", kClerk, kReceipt, kRegister, out);
        },
        "2013", "2000", "206"}},
      {"ECheckOverride",
       {[](CRetail& r, std::string& out) {
          return r.ECheckOverride(kMicr, "20.14", "20.00", "D", "D98765432", "CA", "MID01", kClerk, kReceipt,
                                  kRegister, out);
        },
        "2014", "2000", "205"}},
      {"ECheckDeposit",
       {[](CRetail& r, std::string& out) {
          return r.ECheckDeposit("1", "20.15", "0", "0.00", "MID01", kClerk, kReceipt, kRegister, out);
        },
        "", "", "207"}},
  };
}

class UnknownRowsTest : public testing::RetailTest<testing::IpLinkTest> {
 protected:
  // The host takes every request and answers none; the link waits a short while.
  void StartSilentHost() {
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("host"), R"({"silent": true})");
    ASSERT_NE(host_->Port(), 0);
    testing::TIpLine line = testing::VpnLine(host_->Port());
    line.Link = "CONNECTTIMEOUT=3000\r\nRECEIVETIMEOUT=1500\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n";
    IpSettings(line);
    StartEngine();
  }
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }
};

// The table of what each unknown row keeps has one row for every method the
// link knows, and only for those: a method without one would build its row
// by no rule.
TEST_F(UnknownRowsTest, EveryKindTheLinkSendsHasItsRowOfWhatItsUnknownRowKeeps) {
  const std::map<std::string, TKindCall> calls = Calls();
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    SCOPED_TRACE(echo.Method);
    const TUnknownRowKeeps* keeps = UnknownRowKeepsOf(echo.Method);
    ASSERT_NE(keeps, nullptr);
    // A method that sends keeps a row; one that sends nothing, none.
    EXPECT_EQ(keeps->NoRow, echo.Layout == TAnswerKind::None);
    if (!keeps->NoRow) {
      EXPECT_EQ(calls.count(echo.Method), 1u) << "no call of it below";
    }
  }
  EXPECT_EQ(UnknownRowKeepsTable().size(), AnswerEchoes().size());
}

// Each method met by a silent host: its row of unknown outcome holds what
// the request carried, as the table says, and the error log names it.
TEST_F(UnknownRowsTest, ASilentHostLeavesEveryKindsRowHoldingWhatItsRequestCarried) {
  StartSilentHost();
  const std::map<std::string, TKindCall> calls = Calls();
  for (const TUnknownRowKeeps& keeps : UnknownRowKeepsTable()) {
    if (keeps.NoRow) continue;
    SCOPED_TRACE(keeps.Method);
    const auto call = calls.find(keeps.Method);
    ASSERT_NE(call, calls.end());
    const std::size_t before = Column("QVID").size();
    std::string answer = "kept";
    const HRESULT result = call->second.Make(*Retail(), answer);
    EXPECT_TRUE(Failed(result));
    EXPECT_TRUE(SaysOutcomeUnknown(ErrorText()));
    const auto value = [&](const std::string& column) {
      const std::vector<std::string> values = Column(column);
      return values.size() == before + 1 ? values.back() : "<" + std::to_string(values.size()) + " rows>";
    };
    ASSERT_EQ(value("RESULTCODE"), kOutcomeUnknownCode);
    if (!call->second.Type.empty()) {
      EXPECT_EQ(value("TRANTYPE"), call->second.Type);
    }
    std::string amount = value("AMT");
    if (amount.starts_with('-')) amount.erase(0, 1);
    EXPECT_EQ(amount, keeps.Amount == TKeptAmount::None ? "" : call->second.Amount);
    EXPECT_EQ(value("AMT2"), keeps.Amount2 ? call->second.Amount2 : "");
    if (keeps.Account) {
      EXPECT_TRUE(value("ACCOUNTX").ends_with("1111")) << value("ACCOUNTX");
      EXPECT_NE(value("ACCOUNTX"), kVisa);
    }
    EXPECT_EQ(value("CLERK"), keeps.Clerk ? kClerkId : "");
    EXPECT_EQ(value("RECEIPTNO"), keeps.Receipt ? kHostReceipt : "");
    EXPECT_EQ(value("CLERK_RAW"), kClerk);
    EXPECT_EQ(value("RECEIPTNO_RAW"), kReceipt);
    // The error log's line names the amount and the kind.
    const std::string log = ErrorLog();
    const std::string line = log.substr(log.rfind("OUTCOME UNKNOWN"));
    const std::string kind = line.substr(line.rfind(" - ") + 3);
    EXPECT_FALSE(kind.starts_with(")")) << line;
    if (keeps.Amount != TKeptAmount::None) {
      EXPECT_NE(line.find(" - " + value("AMT") + " - "), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace quorlen
