// A swiped purchase through KdrCom's Retail object against a host that
// answers with broken and hostile frames, over the modem and over IP: a NUL
// in each field, each required field missing, the answer cut at each field,
// garbage, leading NULs, our own request come back and another amount. None
// of them approves or becomes the purchase's row: each leaves a row whose
// outcome is unknown (the host may have charged the card) and an audit
// entry; each purchase goes to the host once; the card number never reaches
// the traffic log, the error log or the audit in clear. An answer like the
// last one is the request's own unless its echo names another request (its
// amount, or an item the batch already holds): such an answer is passed
// over, and without another the outcome is unknown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/com/link_failures.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "linkservers/link/link_windows.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "tests/support/audit_capture.h"

#include "KDRCom/com/keep_alive_mark.h"
#include "KDRCom/com/retail.h"
#include "KDRCom/com/retail_frame.h"
#include "KDRCom/messages/credit_requests.h"
#include "tests/KDRCom/com/retail_fixture.h"
#include "tests/linkservers/link/ip_link_fixture.h"

namespace quorlen {
namespace {

using testing::Json;
using testing::MessageOf;

const std::string kCard = "4111111111111111";
const std::string kTrack2 = kCard + "=25121011000012345678";

CCPurTranReq PurchaseRequest() {
  return CCPurTranReq(false, "", false, true, false, false, false, "", "", "R77", kTrack2, 1000, 0, "", "", "", "", "",
                      "", "C1", "M1", "B1", "");
}

HRESULT Buy(IRetail& retail, std::string& appCode, ComLong cents = 1000) {
  return retail.CCPurchaseReq(0, kComTrue, 0, 0, 0, 0, cents, 0, "", "", "R77", "", kTrack2, "", "", "", "", "", "",
                              "C1", "M1", "B1", "", "u1", "u2", "u3", appCode);
}

// The fields of the host's approval: leading, verbiage, batch, item, batch
// amount, status block, AVS, approval code, amount (the last required one),
// second amount, acquirer data, reversal number, CVV2 result.
const std::vector<std::string> kFields = {"L1", "AP",     "0012", "0003",          "1000", "061208134501000", "Y",
                                          "123456", "1000", "", "aAb1234567890", "",     "M"};
constexpr std::size_t kRequiredFields = 9;

std::string Joined(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : std::string(1, testing::kFS)) + fields[i];
  return text;
}

// A file's text; empty when it cannot be read.
std::string TextOf(const std::string& path) {
  std::string text;
  return ReadWholeFile(path, text) ? text : "";
}

struct Hostile {
  std::string name;
  std::string answer;
  // Its echo names another request: passed over by the link, so that the
  // purchase has no answer rather than a refused one.
  bool foreign = false;
};

// A frame window of 0.3 s: the modem's wait for an answer that never comes
// (ten of them) is as short as the IP line's.
constexpr const char* kShortReceiveWindows = "carrier=10000,enq=5000,frame=300,deadline=5000,overhead=15000,drop=5000";

std::vector<Hostile> HostileAnswers() {
  std::vector<Hostile> answers;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    std::vector<std::string> fields = kFields;
    fields[i].insert(fields[i].size() / 2, 1, '\0');
    answers.push_back({"a NUL in field " + std::to_string(i), Joined(fields)});
  }
  for (std::size_t i = 0; i < kRequiredFields; ++i) {
    std::vector<std::string> fields = kFields;
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i));
    answers.push_back({"field " + std::to_string(i) + " missing", Joined(fields)});
  }
  for (std::size_t i = 1; i < kRequiredFields; ++i) {
    const std::vector<std::string> fields(kFields.begin(), kFields.begin() + static_cast<std::ptrdiff_t>(i));
    answers.push_back({"cut before field " + std::to_string(i), Joined(fields) + testing::kFS});
  }
  std::vector<std::string> cutAmount(kFields.begin(), kFields.begin() + kRequiredFields);
  cutAmount.back().resize(2);
  // Its amount reads as another request's.
  answers.push_back({"cut inside the amount", Joined(cutAmount), true});
  answers.push_back({"garbage", "\xFF\xFE\x01 garbage \x7F"});
  answers.push_back({"leading NULs", std::string(3, '\0') + Joined(kFields)});
  answers.push_back({"our own request come back", MessageOf(PurchaseRequest())});
  std::vector<std::string> otherAmount = kFields;
  otherAmount[8] = "1050";
  answers.push_back({"another request's amount", Joined(otherAmount), true});
  return answers;
}

template <typename Link>
class HostileAnswersTest : public testing::RetailTest<Link> {
 protected:
  // The host answering the purchases with `answers`, one each, in their order.
  void Serve(const std::vector<std::string>& answers) {
    std::string queue;
    for (const std::string& answer : answers) queue += (queue.empty() ? "\"" : ", \"") + Json(answer) + "\"";
    const std::string script = "{\"queue\": [" + queue + "]}";
    if constexpr (std::is_same_v<Link, testing::IpLinkTest>) {
      this->StartIpHost(script);
    } else {
      this->StartHost(script);
    }
  }
  std::vector<std::string> Sent() const {
    if constexpr (std::is_same_v<Link, testing::IpLinkTest>) {
      return this->IpMessages();
    } else {
      return this->Messages();
    }
  }
  std::string Read(const std::string& file) const { return TextOf(this->root_.File(file)); }
};

using Links = ::testing::Types<testing::HostLinkTest, testing::IpLinkTest>;
TYPED_TEST_SUITE(HostileAnswersTest, Links);

TYPED_TEST(HostileAnswersTest, NoBrokenOrForeignAnswerApprovesAndEachLeavesARowOfUnknownOutcome) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  const testing::AuditCapture audit;
  const std::vector<Hostile> hostile = HostileAnswers();
  std::vector<std::string> answers;
  for (const Hostile& h : hostile) answers.push_back(h.answer);
  answers.push_back(Joined(kFields));
  this->Serve(answers);
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    std::string appCode = "kept";
    EXPECT_EQ(Buy(*this->Retail(), appCode), MakeHResult(h.foreign ? 0x80040020 : 0x80040009));
    EXPECT_EQ(this->ErrorText(),
              WithOutcomeUnknown(h.foreign ? "Connection Timed out" : "Error in Response message from Host"));
    EXPECT_EQ(appCode, "kept");
  }
  // Each refused answer left the request's row with an unknown outcome.
  const std::size_t n = hostile.size();
  EXPECT_EQ(this->Column("RESULTCODE"), std::vector<std::string>(n, kOutcomeUnknownCode));
  EXPECT_EQ(this->Column("AMT"), std::vector<std::string>(n, "1000"));
  EXPECT_EQ(this->Column("ifnull(APPROVALCODE, '') || ifnull(ITEMNO, '')"), std::vector<std::string>(n, ""));
  EXPECT_EQ(this->Column("ACCOUNTX"), std::vector<std::string>(n, "XXXXXXXXXXXX1111"));
  // The host's whole answer still approves, and is the one approved row.
  std::string appCode;
  ASSERT_EQ(Buy(*this->Retail(), appCode), S_OK) << this->ErrorText();
  EXPECT_EQ(appCode, "123456");
  EXPECT_EQ(this->Column("RESULTCODE").back(), "000");
  EXPECT_EQ(this->Column("AMT").size(), n + 1);
  // Every purchase went to the host once.
  EXPECT_EQ(this->Sent(), std::vector<std::string>(hostile.size() + 1, MessageOf(PurchaseRequest())));
  // What was refused is in the error log, masked; the card is nowhere in clear.
  const std::string errors = this->Read("TWL/kdrcom_errors.log");
  EXPECT_NE(errors.find("the host's answer was refused"), std::string::npos);
  EXPECT_NE(errors.find("<00>"), std::string::npos);
  // A sale of unknown outcome is named as the records name its kind.
  EXPECT_NE(errors.find("XXXXXXXXXXXX1111 - 1000 - CC Purchase)"), std::string::npos) << errors;
  EXPECT_EQ(errors.find(" - type "), std::string::npos) << errors;
  EXPECT_EQ(errors.find(kCard), std::string::npos);
  EXPECT_EQ(this->Read("TWL/txrx.log").find(kCard), std::string::npos);
  std::size_t unknown = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      EXPECT_EQ(text.find(kCard), std::string::npos);
      if (text.find("OUTCOME UNKNOWN") != std::string::npos) ++unknown;
    }
  }
  EXPECT_EQ(unknown, n);
}

// The host's approval of the k-th purchase of a batch: its own approval
// code, item, batch total and time, so that no answer repeats another.
std::string ApprovalOf(int k, const std::string& amount = kFields[8]) {
  std::vector<std::string> fields = kFields;
  fields[8] = amount;
  fields[3] = "000" + std::to_string(3 + k);
  fields[4] = std::to_string(1000 * (k + 1));
  fields[5] = "0612081345" + std::to_string(10 + k) + "000";
  fields[7] = "10000" + std::to_string(k);
  return Joined(fields);
}

// A host (or a gateway) that sends every answer twice: the copy is never
// stored as the next purchase's answer, so every purchase is stored with its
// own answer.
TYPED_TEST(HostileAnswersTest, AnAnswerSentTwiceIsNoAnswerToTheNextRequest) {
  constexpr int kPurchases = 5;
  std::string queue;
  for (int k = 0; k < kPurchases; ++k) queue += (k == 0 ? "\"" : ", \"") + Json(ApprovalOf(k)) + "\"";
  if constexpr (std::is_same_v<TypeParam, testing::IpLinkTest>) {
    this->StartIpHost("{\"queue\": [" + queue + "], \"twice\": true}");
  } else {
    this->StartHost("{\"queue\": [" + queue + "], \"twice\": true}");
  }
  std::vector<std::string> codes;
  for (int k = 0; k < kPurchases; ++k) {
    std::string appCode;
    ASSERT_EQ(Buy(*this->Retail(), appCode), S_OK) << this->ErrorText() << " purchase " << k;
    EXPECT_EQ(appCode, "10000" + std::to_string(k));
    codes.push_back(appCode);
  }
  EXPECT_EQ(this->Column("APPROVALCODE"), codes);
  // The copy waits on the held line before the next request, and is set
  // aside: nothing is sent twice.
  EXPECT_EQ(this->Sent(), std::vector<std::string>(kPurchases, MessageOf(PurchaseRequest())));
}

// What follows a repeat of an answer to another request (another amount)
// is read like any answer: a broken one is refused (the outcome unknown), a
// whole one with every optional field empty approves; each purchase is sent
// once.
TYPED_TEST(HostileAnswersTest, TheAnswerAfterAnotherRequestsAnswerIsCheckedLikeAnyOther) {
  std::vector<std::string> bare = kFields;
  bare[3] = "0009";
  bare[5] = "061208134599000";
  for (const std::size_t optional : {6, 9, 10, 11, 12}) bare[optional].clear();
  const std::vector<Hostile> hostile = HostileAnswers();
  // A broken answer drops the line, and the next line's first answer has no
  // repeat before it: each broken one follows an approval of 12.00 on its
  // line, whose repeat names another amount than the purchase's 10.00.
  std::vector<std::string> answers;
  std::vector<std::pair<ComLong, HRESULT>> purchases;
  int k = 0;
  for (const std::size_t pick : {std::size_t{0}, kFields.size() + 2, hostile.size() - 4}) {
    answers.push_back(ApprovalOf(k++, "1200"));
    answers.push_back(hostile[pick].answer);
    purchases.insert(purchases.end(), {{1200, S_OK}, {1000, MakeHResult(0x80040009)}});
  }
  answers.push_back(ApprovalOf(k, "1200"));
  answers.push_back(Joined(bare));
  purchases.insert(purchases.end(), {{1200, S_OK}, {1000, S_OK}});
  std::string queue;
  for (const std::string& answer : answers) queue += (queue.empty() ? "\"" : ", \"") + Json(answer) + "\"";
  const std::string script = "{\"queue\": [" + queue + "], \"repeat_first\": true}";
  if constexpr (std::is_same_v<TypeParam, testing::IpLinkTest>) {
    this->StartIpHost(script);
  } else {
    this->StartHost(script);
  }
  for (std::size_t i = 0; i < purchases.size(); ++i) {
    SCOPED_TRACE(i);
    std::string appCode;
    EXPECT_EQ(Buy(*this->Retail(), appCode, purchases[i].first), purchases[i].second) << this->ErrorText();
  }
  EXPECT_EQ(this->Column("RESULTCODE").back(), "000");
  EXPECT_EQ(this->Column("AMT").back(), "1000");
  EXPECT_EQ(this->Sent().size(), purchases.size());
  // A repeat came before each broken answer and before the last.
  if constexpr (std::is_same_v<TypeParam, testing::IpLinkTest>) {
    EXPECT_EQ(this->host_->Details("repeat").size(), 4u);
  } else {
    EXPECT_EQ(this->modem_->Details("repeat").size(), 4u);
  }
}

// A host that answers the next purchase with the last answer byte for byte.
// A decline names nothing: it is the purchase's own answer, stored as the
// host gave it. An approval names the item the last purchase's row holds: it
// answers that purchase, is passed over, and with nothing after it the
// purchase's outcome is unknown. Nothing is sent again, and the purchase
// after it gets its own answer.
TYPED_TEST(HostileAnswersTest, TheLastAnswerAgainIsTheNextPurchasesOwnOnlyWhereItNamesNoStoredItem) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  std::vector<std::string> decline = kFields;
  decline[1] = "DECLINED";
  decline[5] = "061208134501051";
  for (const std::size_t approvalOnly : {2, 3, 4, 7}) decline[approvalOnly].clear();
  this->Serve({Joined(decline), Joined(decline), ApprovalOf(0), ApprovalOf(0), ApprovalOf(1)});
  std::string appCode;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Buy(*this->Retail(), appCode), S_OK) << this->ErrorText() << " purchase " << k;
  EXPECT_EQ(appCode, "100000");
  appCode = "kept";
  EXPECT_EQ(Buy(*this->Retail(), appCode), MakeHResult(0x80040020));
  EXPECT_EQ(appCode, "kept");
  ASSERT_EQ(Buy(*this->Retail(), appCode), S_OK) << this->ErrorText();
  EXPECT_EQ(appCode, "100001");
  EXPECT_EQ(this->Column("RESULTCODE || '/' || ifnull(APPROVALCODE, '') || '/' || ifnull(ITEMNO, '')"),
            (std::vector<std::string>{"051//", "051//", "000/100000/0003", std::string(kOutcomeUnknownCode) + "//",
                                      "000/100001/0004"}));
  EXPECT_EQ(this->Sent(), std::vector<std::string>(5, MessageOf(PurchaseRequest())));
}

// The item number of a sale's approval against the items the store holds
// for the host's open batch (item 0003 of batch 0012 stored first): an item
// the batch holds names that row's request, whatever the time the host
// gives; a new item, the same item of another batch, an item after a settled
// batch, the host's "AP DUPE" (it names the earlier item on purpose) and an
// approval not captured (no batch, no item) are the sale's own.
TYPED_TEST(HostileAnswersTest, AnApprovalNamingAnItemTheBatchHoldsIsPassedOver) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  const auto approval = [](const std::string& batch, const std::string& item, const std::string& verbiage = "AP",
                           const std::string& status = "061208134501000") {
    std::vector<std::string> fields = kFields;
    fields[1] = verbiage;
    fields[2] = batch;
    fields[3] = item;
    fields[5] = status;
    fields[7] = "2" + item.substr(0, std::min<std::size_t>(item.size(), 5));
    return Joined(fields);
  };
  const std::string notCaptured = "061208134501" + std::string(FirstProcessorNotCaptured);
  const std::string passedOver = kOutcomeUnknownCode;
  const struct {
    const char* name;
    std::string answer;
    bool settleBefore;
    // The row the purchase leaves: the host's action code, or the unknown
    // outcome of a purchase whose only frame was passed over.
    std::string resultCode;
  } cases[] = {
      {"the stored item again", approval("0012", "0003"), false, passedOver},
      {"the stored item at another time", approval("0012", "0003", "AP", "991231235959000"), false, passedOver},
      {"the stored item without leading zeros", approval("12", "3"), false, passedOver},
      {"a new item", approval("0012", "0004"), false, "000"},
      {"the same item of another batch", approval("0013", "0003"), false, "000"},
      {"the host's AP DUPE of the stored item", approval("0012", "0003", "AP DUPE"), false, "000"},
      {"an approval not captured, without batch or item", approval("", "", "AP", notCaptured), false, "0NC"},
      {"the stored item after a settled batch", approval("0012", "0003"), true, "000"},
  };
  std::vector<std::string> answers = {ApprovalOf(0)};
  for (const auto& c : cases) answers.push_back(c.answer);
  this->Serve(answers);
  std::string appCode;
  ASSERT_EQ(Buy(*this->Retail(), appCode), S_OK) << this->ErrorText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows since the first: only the stored item 0003 of batch 0012 counts.
    this->db_->RunWriteTransaction(
        [&] { this->db_->Exec("delete from qvtransaction where qvid > (select min(qvid) from qvtransaction)"); });
    if (c.settleBefore) {
      this->db_->Exec(
          "insert into qvtransaction (QVID, QVPROCESSOR, TRANTYPE, RESULTCODE, BATCHNO) "
          "select max(QVID) + 1, 1, '302', '000', '0012' from qvtransaction");
    }
    appCode = "kept";
    const bool own = c.resultCode != passedOver;
    EXPECT_EQ(Buy(*this->Retail(), appCode), own ? S_OK : MakeHResult(0x80040020)) << this->ErrorText();
    EXPECT_EQ(this->Column("RESULTCODE").back(), c.resultCode);
  }
  EXPECT_EQ(this->Sent().size(), std::size(cases) + 1);
}

// A void names the item it takes out, and the host's answer echoes it: an
// answer for another item is passed over (without another, the outcome is
// unknown); the void's own item, or no item at all (a decline), is its answer.
TYPED_TEST(HostileAnswersTest, AVoidsAnswerForAnotherItemIsPassedOver) {
  ::setenv(kLinkWindowsVariable, kShortReceiveWindows, 1);
  const auto voidAnswer = [](const std::string& item, const std::string& action) {
    std::vector<std::string> fields = kFields;
    fields[3] = item;
    fields[5] = "0612081345" + std::to_string(20 + item.size()) + action;
    if (action != "000") {
      fields[1] = "DECLINED";
      for (const std::size_t approvalOnly : {2, 4, 7}) fields[approvalOnly].clear();
    }
    return Joined(fields);
  };
  const struct {
    const char* name;
    std::string answer;
    HRESULT result;
  } cases[] = {
      {"its own item", voidAnswer("0003", "000"), S_OK},
      {"its own item without leading zeros", voidAnswer("3", "000"), S_OK},
      {"a decline without an item", voidAnswer("", "051"), S_OK},
      {"another item", voidAnswer("0007", "000"), MakeHResult(0x80040020)},
  };
  std::vector<std::string> answers;
  for (const auto& c : cases) answers.push_back(c.answer);
  this->Serve(answers);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string appCode;
    EXPECT_EQ(this->Retail()->CCVoidReq(kCard, "2512", 1000, 3, "", "", "C1", "M1", "B1", "", "", "u1", "u2", "u3",
                                        appCode),
              c.result)
        << this->ErrorText();
  }
  EXPECT_EQ(this->Column("RESULTCODE || '/' || ifnull(ITEMNO, '')"),
            (std::vector<std::string>{"000/0003", "000/3", "051/", std::string(kOutcomeUnknownCode) + "/"}));
  EXPECT_EQ(this->Sent().size(), std::size(cases));
}

class GatewayTest : public testing::RetailTest<testing::IpLinkTest> {
 protected:
  std::string ReadFile(const std::string& file) const { return TextOf(root_.File(file)); }
  bool HostRecorded(const std::string& kind, std::size_t count) const {
    const auto end = MonotonicNow() + std::chrono::seconds(10);
    while (host_->Details(kind).size() < count) {
      if (MonotonicNow() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

// A gateway that closes the connection once it has been idle a while: the
// keep-alive or the next request finds it closed, the line is closed and the
// next purchase goes once over a new connection, approved.
TEST_F(GatewayTest, AConnectionTheGatewayClosedWhileIdleCostsNoSale) {
  StartIpHost("{\"queue\": [\"" + Json(ApprovalOf(0)) + "\", \"" + Json(ApprovalOf(1)) +
              "\"], \"idle_close\": 0.2}");
  std::string appCode;
  ASSERT_EQ(Buy(*Retail(), appCode), S_OK) << ErrorText();
  ASSERT_TRUE(HostRecorded("idle-closed", 1));
  ASSERT_EQ(Buy(*Retail(), appCode), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "100001");
  EXPECT_EQ(IpMessages(), std::vector<std::string>(2, MessageOf(PurchaseRequest())));
  EXPECT_EQ(host_->Details("connect").size(), 2u);
  EXPECT_EQ(Column("APPROVALCODE"), (std::vector<std::string>{"100000", "100001"}));
}

// A host that sends a second answer to a purchase after the next purchase
// has gone out: that copy echoes the first purchase's amount, so it names
// another request and is never taken for the second's: it is passed over and
// each purchase gets its own answer, each sent once.
TEST_F(GatewayTest, ALateSecondAnswerIsNeverTheNextPurchasesAnswer) {
  std::vector<std::string> second = kFields;
  second[3] = "0004";
  second[5] = "061208134511000";
  second[7] = "100001";
  second[8] = "1200";
  std::vector<std::string> third = kFields;
  third[3] = "0005";
  third[5] = "061208134512000";
  third[7] = "100002";
  third[8] = "1400";
  StartIpHost("{\"queue\": [\"" + Json(ApprovalOf(0)) + "\", \"" + Json(Joined(second)) + "\", \"" +
              Json(Joined(third)) + "\"], \"twice\": true, \"late\": 1}");
  std::string appCode;
  ASSERT_EQ(Buy(*Retail(), appCode, 1000), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "100000");
  // Sent at once: the copy of the first answer comes while it waits.
  ASSERT_EQ(Buy(*Retail(), appCode, 1200), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "100001");
  ASSERT_EQ(Buy(*Retail(), appCode, 1400), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "100002");
  EXPECT_EQ(Column("RESULTCODE || '/' || AMT || '/' || ifnull(APPROVALCODE, '')"),
            (std::vector<std::string>{"000/1000/100000", "000/1200/100001", "000/1400/100002"}));
  EXPECT_EQ(IpMessages().size(), 3u);
}

// A host that approves a purchase after KdrCom's call has ended (the receive
// wait longer than the call): the purchase is of unknown outcome, the next
// purchase goes at once over a new connection and is approved, and the late
// approval is told where a person reads it: the error log and the audit name
// its kind, masked card, amount and approval code and what was done about
// it, and the purchase's row of unknown outcome notes it.
TEST_F(GatewayTest, AnApprovalAfterTheCallEndedIsToldWithItsCodeAndNotedOnItsRow) {
  const testing::AuditCapture audit;
  // The call ends within the deadline and a dial's budget, long before the
  // host's first answer comes; the receive waits longer still.
  ::setenv(kLinkWindowsVariable, "carrier=2000,enq=300,frame=3000,deadline=1000,overhead=200", 1);
  StartIpHost("{\"queue\": [\"" + Json(ApprovalOf(0)) + "\", \"" + Json(ApprovalOf(1, "1200")) +
              "\"], \"by_amount\": true, \"slow\": 12, \"slow_first\": 1}");
  testing::TIpLine line = testing::VpnLine(host_->Port());
  line.Link = "RECEIVETIMEOUT=60000\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n";
  IpSettings(line);
  std::string appCode = "kept";
  EXPECT_EQ(Buy(*Retail(), appCode, 1000), MakeHResult(0x80040020));
  EXPECT_EQ(ErrorText(), WithOutcomeUnknown("Connection Timed out"));
  // Not held behind the late answer: a connection of its own, answered.
  ASSERT_EQ(Buy(*Retail(), appCode, 1200), S_OK) << ErrorText();
  EXPECT_EQ(appCode, "100001");
  EXPECT_EQ(host_->Details("connect").size(), 2u);
  const std::string late =
      "CRetail::CCPurchaseReq: LATE HOST ANSWER - the host approved for $10.00 after the call had ended (approval "
      "code 100000, \"AP\", item 0003 of batch 0012) (XXXXXXXXXXXX1111 - 1000 - CC Purchase); its row notes it; "
      "what its row says of its reversal stands";
  const auto until = MonotonicNow() + std::chrono::seconds(60);
  std::string errors;
  while ((errors = ReadFile("TWL/kdrcom_errors.log")).find("LATE HOST ANSWER") == std::string::npos &&
         MonotonicNow() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(errors.find(late), std::string::npos) << errors;
  std::size_t audited = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      EXPECT_EQ(text.find(kCard), std::string::npos);
      if (text == late) ++audited;
    }
  }
  EXPECT_EQ(audited, 1u);
  const std::vector<std::string> rows = Column("RESULTCODE || '/' || AMT || '/' || DESCRIPTION");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with(std::string(kOutcomeUnknownCode) + "/1000/OUTCOME UNKNOWN")) << rows[0];
  EXPECT_NE(rows[0].find("; host approved late (100000)"), std::string::npos) << rows[0];
  EXPECT_TRUE(rows[1].starts_with("000/1200/")) << rows[1];
  EXPECT_EQ(ReadFile("TWL/txrx.log").find(kCard), std::string::npos);
}

// A keep-alive on the held line whose answer cannot be taken: no row is kept
// and the audit says what it was, never that a transaction was declined.
TEST_F(GatewayTest, AKeepAlivesAnswerThatCannotBeTakenIsToldAsSuchAndNoDecline) {
  const testing::AuditCapture audit;
  TSysEventLog auditLog("KdrCom");
  SetSysEventLog(&auditLog);
  StartIpHost("{\"queue\": [\"" + Json(ApprovalOf(0)) + "\", \"" + Json("\xFF\xFE garbage") + "\"]}");
  std::string appCode;
  ASSERT_EQ(Buy(*Retail(), appCode), S_OK) << ErrorText();
  MarkKeepAlive(true);
  std::string reason;
  ComBool success = 0;
  EXPECT_NE(Retail()->TotalsReviewReq("", "", "C1", "M1", "B1", "", "", "", "", reason, success), S_OK);
  ASSERT_EQ(IpMessages().size(), 2u);
  EXPECT_EQ(Column("RESULTCODE"), std::vector<std::string>{"000"});
  std::size_t told = 0;
  for (const TEventLogEntry& entry : audit.Entries()) {
    for (const std::string& text : entry.strings) {
      told += text.starts_with(kKeepAliveAnswerNotTaken) ? 1 : 0;
      EXPECT_EQ(LowerCase(text).find("declin"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(told, 1u);
  SetSysEventLog(nullptr);
}

}  // namespace
}  // namespace quorlen
