// A transaction is one chain of rows, end to end: the real QorlnSrv and
// KdrCom against the first processor's simulated host (a fresh approval code
// for every approval, item numbers of each batch from 1), over IP and over
// the modem. Chains (a sale, a pre-authorisation, a return) and what became
// of them (adjusted, completed for less, completed again, voided, returned,
// their batch closed), then a follow-up by each identity the till was told:
// each acts on its chain's live state once (the host's request names the
// chain's item, for what it holds now), or is refused before anything is
// sent, with words that say what to do. The host's record equals the rows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kCard = "5454545454545454";
constexpr const char* kVisa = "4111111111111111";
constexpr const char* kOtherCard = "5555555555554444";

std::string Line(const char* code, const char* receipt, const char* card, const char* amount,
                 const std::string& more = "") {
  return std::string(code) + ",CLERK1," + receipt + "," + card + ",3012," + amount + (more.empty() ? "" : "," + more);
}

std::string Xml(const char* type, const char* card, const char* amount, const char* receipt, const std::string& more) {
  return std::string("<TRANSACTIONTYPE>") + type + "</TRANSACTIONTYPE><ACCOUNT>" + card +
         "</ACCOUNT><EXPIRATION>3012</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>" +
         more;
}

// The approval code an answer told the point of sale: an XML answer's
// RESULT_APPROVALCODE, or what follows an answer line's "Y".
std::string Told(const std::string& answer) {
  const std::string open = "<RESULT_APPROVALCODE>";
  std::size_t at = answer.find(open);
  if (at != std::string::npos) {
    at += open.size();
    return Trim(answer.substr(at, answer.find('<', at) - at));
  }
  if (answer.rfind("\"Y", 0) != 0) return "";
  return Trim(answer.substr(2, answer.find('"', 2) - 2));
}

bool Approved(const std::string& answer) {
  return answer.rfind("\"Y", 0) == 0 || answer.find("<RESULT_SUCCESS>T</RESULT_SUCCESS>") != std::string::npos;
}

// One step of a chain's life. `$a<n>`, `$i<n>` and `$b<n>` in its request
// stand for the approval code step n was told, and the item and batch of
// the newest row step n stored.
struct TStep {
  std::string request;
  int sent;                       // host requests it makes; 0: refused before anything is sent
  int approved;                   // what the point of sale is told: 1 approved, 0 not, -1 not weighed
  const char* says = nullptr;     // words the answer holds
  int voidsItemOf = 0;            // the step whose item the last request takes back (void or adjustment)
  const char* cents = nullptr;    // the amount that request carries
  const char* carries = nullptr;  // a step's approval code ("$a<n>") the last request carries
  const char* voidRow = nullptr;  // the amount the newest void's row holds: what the host took back
};

struct TChainCase {
  const char* name;
  std::vector<TStep> steps;
};

const std::string kSettle = "QV_BALANCE,T,000000000001,,,,,,,,,,,CL";

// A debit card's swipe and PIN block, as an XML request and a comma line carry them.
const std::string kDebitTrack = ";5454545454545454=2712101?,1234567890ABCDEF,FFFF987654321000";
const std::string kDebit = "<CASHBACKAMOUNT>0.00</CASHBACKAMOUNT><TRACK>;5454545454545454=2712101?</TRACK>"
                           "<DEBITPIN>1234567890ABCDEF</DEBITPIN><DEBITKEY>FFFF987654321000</DEBITKEY>";

// The host's answer to a request of 30.18 is cut once it has acted on it.
constexpr const char* kHostOptions = R"("fresh_approvals": true, "booked_void": true, "cut": ["field:3018"])";

// Chains of the open batch first; the settled batch's case closes it (a
// review, then the balance). The host declines an odd amount.
std::vector<TChainCase> ChainCases() {
  return {
      {"an adjusted sale, voided by the sale's approval with the old amount",
       {{Line("C1", "4101", kCard, "42.00"), 1, 1},
        {Xml("QV_ADJUSTMENT", kCard, "42.00", "", "<ITEMNO>$i1</ITEMNO><AMOUNT2>47.00</AMOUNT2>"), 1, 1},
        {Line("C2", "", kCard, "42.00", "$a1"), 1, 1, nullptr, 1, "4700"},
        {Line("C2", "", kCard, "47.00", "$a2"), 0, 0, "already voided"},
        {Xml("QV_VOID", kCard, "47.00", "", "<ORIGINALAPPROVAL>$a1</ORIGINALAPPROVAL>"), 0, 0, "already voided"}}},
      {"an adjusted sale, voided by the adjustment's approval with the new amount",
       {{Line("C1", "4102", kCard, "52.00"), 1, 1},
        {Xml("QV_ADJUSTMENT", kCard, "52.00", "", "<ITEMNO>$i1</ITEMNO><AMOUNT2>57.00</AMOUNT2>"), 1, 1},
        {Line("C2", "", kCard, "57.00", "$a2"), 1, 1, nullptr, 1, "5700"}}},
      {"an adjusted sale, voided by the sale's receipt",
       {{Line("C1", "4103", kCard, "62.00"), 1, 1},
        {Xml("QV_ADJUSTMENT", kCard, "62.00", "", "<ITEMNO>$i1</ITEMNO><AMOUNT2>67.00</AMOUNT2>"), 1, 1},
        {Line("C2", "4103", kCard, "67.00"), 1, 1, nullptr, 1, "6700"}}},
      {"a VISA completion for less, voided by the code the till was told",
       {{Line("C6", "4201", kVisa, "20.00"), 1, 1},
        // Sent for the 20.00 held, then brought down; told the pre-authorisation's code.
        {Line("C5", "4201", kVisa, "18.00", "$a1"), 2, 1},
        // Answered with the 20.00 the host booked; it took back 18.00.
        {Line("C2", "", kVisa, "18.00", "$a1"), 1, 1, nullptr, 2, "1800", nullptr, "1800"},
        {Line("C2", "", kVisa, "18.00", "$a1"), 0, 0, "already voided"}}},
      {"a VISA completion for less, completed again",
       {{Line("C6", "4202", kVisa, "27.00"), 1, 1},
        {Line("C5", "4202", kVisa, "21.00", "$a1"), 2, 1},
        // The first completion voided for the 21.00 it holds, the second sent
        // for the 27.00 held and brought down.
        {Line("C5", "4202", kVisa, "26.00", "$a1"), 3, 1, nullptr, 0, nullptr, nullptr, "2100"},
        {Line("C2", "", kVisa, "26.00", "$a1"), 1, 1, nullptr, 0, "2600", nullptr, "2600"}}},
      {"a completion named by its own approval is followed to its pre-authorisation",
       {{Line("C6", "4301", kCard, "27.00"), 1, 1},
        {Line("C5", "4301", kCard, "27.00", "$a1"), 1, 1, nullptr, 0, nullptr, "$a1"},
        // The first completion voided, then the pre-authorisation completed again.
        {Line("C5", "4301", kCard, "25.00", "$a2"), 2, 1, nullptr, 0, nullptr, "$a1"}}},
      {"a void sale never takes a return; a void of a return takes it",
       {{Line("C3", "4401", kCard, "43.00"), 1, 1},
        {Line("C2", "", kCard, "43.00"), 0, 0, "is a return"},
        {Line("C2", "", kCard, "43.00", "$a1"), 0, 0, "is a return"},
        {Line("CR", "", kCard, "43.00", "$a1"), 1, 1, nullptr, 1},
        {Line("CR", "", kCard, "43.00", "$a1"), 0, 0, "already voided"}}},
      {"a void of a return never takes a sale",
       {{Line("C1", "4402", kCard, "44.00"), 1, 1},
        {Line("CR", "", kCard, "44.00", "$a1"), 0, 0, "not a return"}}},
      {"a return by reference reaches only a live sale, for no more than it holds",
       {{Line("C1", "4501", kCard, "48.00"), 1, 1},
        {Line("C1", "4502", kCard, "49.00"), 1, 1},
        {Line("C2", "", kCard, "48.00", "$a1"), 1, 1, nullptr, 1},
        {Xml("QV_RETURN", kCard, "48.00", "4503", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0, "voided"},
        {Xml("QV_RETURN", kCard, "60.00", "4504", "<BATCHNO>$b2</BATCHNO><ITEMNO>$i2</ITEMNO>"), 0, 0,
         "more than"},
        {Xml("QV_RETURN", kCard, "20.00", "4505", "<BATCHNO>$b2</BATCHNO><ITEMNO>$i2</ITEMNO>"), 1, 1}}},
      {"two full returns of one sale: the second is refused unsent",
       {{Line("C1", "4801", kCard, "49.00"), 1, 1},
        {Xml("QV_RETURN", kCard, "49.00", "4802", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 1},
        {Xml("QV_RETURN", kCard, "49.00", "4803", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0,
         "would exceed it: it holds 49.00, 49.00 returned already"}}},
      {"returns of 40.00 and 40.00 of one 49.00 sale: the second is refused unsent",
       {{Line("C1", "4811", kCard, "49.00"), 1, 1},
        {Xml("QV_RETURN", kCard, "40.00", "4812", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 1},
        {Xml("QV_RETURN", kCard, "40.00", "4813", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0,
         "would exceed it: it holds 49.00, 40.00 returned already"},
        {Xml("QV_RETURN", kCard, "9.00", "4814", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 1},
        {Xml("QV_RETURN", kCard, "0.01", "4815", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0,
         "49.00 returned already"}}},
      {"a return, its void, then a return again: the void frees its amount",
       {{Line("C1", "4821", kCard, "49.00"), 1, 1},
        {Xml("QV_RETURN", kCard, "49.00", "4822", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 1},
        {Line("CR", "", kCard, "49.00", "$a2"), 1, 1, nullptr, 2},
        {Xml("QV_RETURN", kCard, "49.00", "4823", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 1},
        {Xml("QV_RETURN", kCard, "49.00", "4824", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0,
         "would exceed it"}}},
      // The host acts on a return of 30.18 and its answer is cut: its outcome is unknown.
      {"a return of unknown outcome counts against its sale",
       {{Line("C1", "4831", kCard, "49.00"), 1, 1},
        {Xml("QV_RETURN", kCard, "30.18", "4832", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 0},
        {Xml("QV_RETURN", kCard, "30.00", "4833", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0,
         "outcome is not known yet"},
        {Xml("QV_RETURN", kCard, "18.82", "4834", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 1, 1},
        {Xml("QV_RETURN", kCard, "0.02", "4835", "<BATCHNO>$b1</BATCHNO><ITEMNO>$i1</ITEMNO>"), 0, 0,
         "outcome is not known yet"}}},
      // A force naming a code no pre-authorisation holds: a voice authorisation.
      {"a voice force, voided by the code the till was told, then by its voice code",
       {{Line("C5", "4841", kCard, "51.00", "VC4841"), 1, 1},
        {Line("C2", "", kCard, "51.00", "$a1"), 1, 1, nullptr, 1, "5100"},
        {Line("C2", "", kCard, "51.00", "VC4841"), 0, 0, "already voided"}}},
      {"a voice force, voided by its voice code, then by its receipt",
       {{Line("C5", "4842", kCard, "52.00", "VC4842"), 1, 1},
        {Line("C2", "", kCard, "52.00", "VC4842"), 1, 1, nullptr, 1, "5200"},
        {Line("C2", "4842", kCard, "52.00"), 0, 0, "already voided"}}},
      {"a voice force, forced again with the same code: the first is voided, then the second goes",
       {{Line("C5", "4843", kCard, "53.00", "VC4843"), 1, 1},
        {Line("C5", "4843", kCard, "54.00", "VC4843"), 2, 1, nullptr, 0, "5400"},
        {Line("C2", "", kCard, "54.00", "$a2"), 1, 1, nullptr, 2, "5400"}}},
      // The line the terminal's force page (its FORCE switch) writes.
      {"the terminal's force page: a voice force forced again, then voided by the code the till was told",
       {{std::string("QV_FORCE,T,55.00,VC4844,,") + kCard + ",3012,4844,CLERK1", 1, 1},
        {std::string("QV_FORCE,T,56.00,VC4844,,") + kCard + ",3012,4844,CLERK1", 2, 1, nullptr, 0, "5600"},
        {Line("C2", "", kCard, "56.00", "$a2"), 1, 1, nullptr, 2, "5600"}}},
      // One request type voids a debit sale and a debit return: card and
      // amount alone name neither.
      {"a debit void by card and amount beside a like debit sale and debit return takes neither",
       {{Xml("QV_DEBITSALE", kCard, "46.00", "4851", kDebit), 1, 1},
        {Xml("QV_DEBITRETURN", kCard, "46.00", "4851", kDebit), 1, 1},
        {std::string("D2,CLERK1,,,0.00,,46.00,") + kCard + ",," + kDebitTrack, 0, 0}}},
      {"an item the store holds for another card is not voided; one it does not hold goes as named",
       {{Line("C1", "4601", kOtherCard, "12.34"), 1, 1},
        {Xml("QV_VOID", kCard, "12.34", "", "<ITEMNO>$i1</ITEMNO>"), 0, 0, "another transaction"},
        {Xml("QV_ADJUSTMENT", kCard, "12.34", "", "<ITEMNO>$i1</ITEMNO><AMOUNT2>13.00</AMOUNT2>"), 0, 0,
         "another transaction"},
        {Xml("QV_VOID", kCard, "12.34", "", "<ITEMNO>9999</ITEMNO>"), 1, 0}}},
      {"a closed batch's sale and completion take no void, adjustment or further completion",
       {{Line("C1", "4701", kCard, "39.02"), 1, 1},
        {Line("C6", "4702", kCard, "38.04"), 1, 1},
        {Line("C5", "4702", kCard, "38.04", "$a2"), 1, 1},
        {Line("C5", "4704", kCard, "38.06", "VC4704"), 1, 1},
        {kSettle, 2, -1, "\"0001\""},
        // Item 1 of the open batch is another customer's now.
        {Line("C1", "4703", kOtherCard, "39.10"), 1, 1},
        {Line("C2", "", kCard, "39.02", "$a1"), 0, 0, "batch is closed"},
        {Xml("QV_VOID", kCard, "39.02", "", "<ITEMNO>$i1</ITEMNO><BATCHNO>$b1</BATCHNO>"), 0, 0, "batch is closed"},
        {Xml("QV_ADJUSTMENT", kCard, "39.02", "", "<ITEMNO>$i1</ITEMNO><AMOUNT2>40.00</AMOUNT2>"), 0, 0,
         "batch is closed"},
        {Line("C2", "", kCard, "38.04", "$a3"), 0, 0, "batch is closed"},
        {Line("C5", "4702", kCard, "36.04", "$a2"), 0, 0, "closed batch"},
        {Line("CT", "4702", kCard, "36.04", "0.00"), 0, 0, "closed batch"},
        {Line("C5", "4704", kCard, "38.08", "VC4704"), 0, 0, "forced in a closed batch"}}},
  };
}

class TWLChainsTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TWLServerTest::SetUp();
    if (GetParam()) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), std::string("{") + kHostOptions + "}");
      UseIpHost(host_->Port());
    }
    // A void is answered with the item's amount as the host booked it.
    InstallCalls({std::string(R"({"approve": true, )") + kHostOptions + "}"});
  }

  std::vector<std::string> HostRequests() const {
    std::vector<std::string> requests;
    for (const std::string& hex : host_ ? host_->Details("message") : modem_->Details("message")) {
      requests.push_back(FromHex(hex));
    }
    return requests;
  }

  // The newest row's value of a column that some rows leave empty (a
  // partial reversal has no item of its own).
  std::string Newest(const std::string& column) {
    const std::vector<std::string> values = Rows("trim(ifnull(" + column + ", ''))");
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
      if (!value->empty()) return *value;
    }
    return "";
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

// Longest tokens first: "$a10" before "$a1".
using TTold = std::map<std::string, std::string, std::greater<>>;

std::string WithTold(std::string text, const TTold& told) {
  for (const auto& [token, value] : told) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
      text.replace(at, token.size(), value);
    }
  }
  return text;
}

TEST_P(TWLChainsTest, EachFollowUpActsOnItsChainOnceOrIsRefusedUnsent) {
  int files = 0;
  for (const TChainCase& chain : ChainCases()) {
    SCOPED_TRACE(chain.name);
    TTold told;
    int n = 0;
    for (const TStep& step : chain.steps) {
      ++n;
      SCOPED_TRACE("step " + std::to_string(n));
      const std::string request = WithTold(step.request, told);
      const std::size_t seen = HostRequests().size();
      const std::string answer = SendRequest("CHAIN" + std::to_string(++files), request);
      const std::vector<std::string> requests = HostRequests();
      EXPECT_EQ(requests.size(), seen + static_cast<std::size_t>(step.sent)) << request << "\n" << answer << Log();
      if (step.approved >= 0) {
        EXPECT_EQ(Approved(answer), step.approved == 1) << request << "\n" << answer;
      }
      if (step.says != nullptr) {
        EXPECT_NE(answer.find(step.says), std::string::npos) << answer;
      }
      const std::string last = requests.empty() ? std::string() : requests.back();
      if (step.voidsItemOf > 0) {
        EXPECT_EQ(NumberOr(-1, HostRequestFields(last).at(9)), NumberOr(-1, told["$i" + std::to_string(step.voidsItemOf)])) << last;
      }
      if (step.cents != nullptr) {
        EXPECT_EQ(NumberOr(-1, HostRequestFields(last).at(6)), NumberOr(-1, step.cents)) << last;
      }
      if (step.voidRow != nullptr) {
        const std::vector<std::string> voids = Rows("case when TRANTYPE = 6 then abs(AMT) end");
        std::string newest;
        for (const std::string& amount : voids) newest = amount.empty() ? newest : amount;
        EXPECT_EQ(newest, step.voidRow) << Log();
      }
      if (step.carries != nullptr) {
        EXPECT_NE(last.find(WithTold(step.carries, told)), std::string::npos) << last;
      }
      told["$a" + std::to_string(n)] = Told(answer);
      told["$i" + std::to_string(n)] = Newest("ITEMNO");
      told["$b" + std::to_string(n)] = Newest("BATCHNO");
    }
  }
  // The host's record equals the rows: every request it got has its row, and
  // nothing refused left one.
  EXPECT_EQ(Rows("QVID").size(), HostRequests().size()) << Log();
}

// Two tills give a full return of one sale at once, each order of their
// files: one refunds, the other is refused unsent, never both.
class TWLTwoReturnsTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TWLTwoReturnsTest, TwoFullReturnsOfOneSaleAtOnceRefundItOnce) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "fresh_approvals": true})");
  InstallIp(host);
  const std::string sale = Send("SALE", Xml("QV_SALE", kCard, "49.00", "4901", ""));
  ASSERT_TRUE(Approved(sale)) << sale << Log();
  const std::string named = "<BATCHNO>" + Trim(Stored("BATCHNO")) + "</BATCHNO><ITEMNO>" + Trim(Stored("ITEMNO")) +
                            "</ITEMNO>";
  std::vector<std::string> tills{"TILLA", "TILLB"};
  if (GetParam()) std::swap(tills[0], tills[1]);
  for (const std::string& till : tills) {
    WriteRequest(kMerchant + till + ".QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                                Xml("QV_RETURN", kCard, "49.00", till.c_str(), named) +
                                                "</TRANSACTION></QVTRANSACTION>");
  }
  const std::string a = Answer(kMerchant + "TILLA.QVA");
  const std::string b = Answer(kMerchant + "TILLB.QVA");
  EXPECT_NE(Approved(a), Approved(b)) << a << "\n" << b << Log();
  EXPECT_NE((Approved(a) ? b : a).find("49.00 returned already"), std::string::npos) << a << "\n" << b;
  EXPECT_EQ(host.Details("message").size(), 2u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Orders, TWLTwoReturnsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "BFirst" : "AFirst"; });

INSTANTIATE_TEST_SUITE_P(Links, TWLChainsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "Modem"; });

}  // namespace
}  // namespace quorlen
