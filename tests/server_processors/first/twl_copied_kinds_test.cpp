// Every kind KdrCom sends, met by a copy of the previous answer on the line:
// the real KdrCom program, started through the local-server layer, against
// the first processor's simulated host, which keeps its own batch, gives
// each approval a code of its own, and before each request's own answer
// sends the previous answer of the call or connection once more. Over IP and
// over a modem line held between calls. The scenarios are keyed by the rows
// of KdrCom's table of what each answer echoes, so a kind added without its
// scenario fails: each request gets its own answer or the time-out path,
// never another's approval or decline; the host's own answer and the row
// agree line for line; each request goes to the host once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KDRCom/com/answer_echoes.h"
#include "KDRCom/com/kdrcom_module.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "linkservers/link/link_windows.h"
#include "platform/error_info.h"
#include "tests/linkservers/link/ip_link_fixture.h"
#include "tests/support/link_test_windows.h"
#include "tests/support/running_key_service.h"
#include "tests/support/server_program_fixture.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

constexpr char kFS = 0x1C;
constexpr const char* kVisa1 = "4111111111111111";
constexpr const char* kVisa2 = "4012888888881881";
constexpr const char* kVisa3 = "4222222222222";
constexpr const char* kMaster = "5454545454545454";  // the host declines its expiry
constexpr const char* kMasterExpiry = "2811";
constexpr const char* kHost =
    R"({"approve": true, "repeat_first": true, "fresh_approvals": true, "decline": ["field:2811"]})";

// One call of a method of IRetail.
struct TCall {
  std::string method;
  ComLong cents = 0;
  std::string card = kVisa1;
  ComLong item = 0;           // the item a void or an adjustment names
  std::string origCode = {};  // a force's or a completion's original approval code
  ComLong reversalType = 1;   // a reversal's kind: 1 the time-out reversal of a sale
};

std::string ExpiryOf(const std::string& card) { return card == kMaster ? kMasterExpiry : "2712"; }
std::string Track(const std::string& card) { return ";" + card + "=" + ExpiryOf(card) + "101?"; }

HRESULT Invoke(IRetail& r, const TCall& c, std::string& out) {
  const std::string e = ExpiryOf(c.card), n;
  const std::string u1 = "u1", u2 = "u2", u3 = "u3", clerk = "CL", merchant = "", bank = "", market = "";
  ComBool success = 0;
  const std::string& m = c.method;
  if (m == "CCPurchaseReq") {
    return r.CCPurchaseReq(kComTrue, kComTrue, 0, 0, 0, 0, c.cents, 0, "55401", "", "R1", "", "", c.card, e, "", "",
                           "", "", clerk, merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "CCReturnReq") {
    return r.CCReturnReq(kComTrue, 0, 0, 0, c.cents, 0, "", c.card, e, "", "", 0, 0, 0, "", "", clerk, merchant, bank,
                         market, u1, u2, u3, out);
  }
  if (m == "CCForceReq" || m == "CCPreAuthCompletion") {
    auto method = m == "CCForceReq" ? &IRetail::CCForceReq : &IRetail::CCPreAuthCompletion;
    return (r.*method)(kComTrue, kComTrue, 0, 0, 0, 0, 0, c.cents, c.cents, c.origCode, 0, "", "", "", "", "", "",
                       "R1", "", "", c.card, e, "", "", "", clerk, merchant, bank, market, "", "", "", "", u1, u2, u3,
                       out);
  }
  if (m == "CCVoidReq") {
    return r.CCVoidReq(c.card, e, c.cents, c.item, "", "", clerk, merchant, bank, market, "", u1, u2, u3, out);
  }
  if (m == "CCAdjustmentReq") {
    return r.CCAdjustmentReq(0, c.card, e, c.cents, c.item, 0, "", "", clerk, merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "CCPreAuthReq") {
    return r.CCPreAuthReq(kComTrue, kComTrue, 0, 0, 0, c.cents, "55401", "", "", c.card, e, "", "", "", "", clerk,
                          merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "CCParReversalReq") {
    return r.CCParReversalReq(c.reversalType, c.card, e, c.cents, 0, "", "", "", "", kComTrue, kComTrue, 0, 0, "", "",
                              clerk, merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "CHVerificationReq") {
    return r.CHVerificationReq(1, c.cents, "123456789987654", "", 0, 1, "", "", "", "", clerk, merchant, bank, market,
                               u1, u2, u3, out);
  }
  if (m == "DBPurchase") {
    return r.DBPurchase(0, Track(c.card), "1234567890ABCDEF", "FFFF987654321000", c.cents, 0, "", "", "", "", clerk,
                        merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "DBReturn") {
    return r.DBReturn(0, Track(c.card), "1234567890ABCDEF", "FFFF987654321000", c.cents, "", 0, "", "", "", "", "",
                      "", "", "", clerk, merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "BalanceReq") {
    return r.BalanceReq(0, 0, 0, 0, 0, 0, 0, 0, 0, "", "", "", clerk, merchant, bank, market, u1, u2, u3, out);
  }
  if (m == "SingleItemReviewReq" || m == "ThruItemReviewReq") {
    auto method = m == "SingleItemReviewReq" ? &IRetail::SingleItemReviewReq : &IRetail::ThruItemReviewReq;
    return (r.*method)(1, "", "", clerk, merchant, bank, market, u1, u2, u3, out, success);
  }
  using TAdmin = HRESULT (IRetail::*)(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                      ComTextRef, ComBoolRef);
  const std::map<std::string, TAdmin> admin = {{"LastItemReviewReq", &IRetail::LastItemReviewReq},
                                               {"ForceBalReq", &IRetail::ForceBalReq},
                                               {"ClearHostReq", &IRetail::ClearHostReq},
                                               {"TotalsReviewReq", &IRetail::TotalsReviewReq}};
  if (const auto found = admin.find(m); found != admin.end()) {
    return (r.*(found->second))("", "", clerk, merchant, bank, market, u1, u2, u3, out, success);
  }
  const std::string micr = "T123456789T987654O1001";
  if (m == "ECheckVerification") {
    return r.ECheckVerification("P", 0, micr, "1001", "10.50", "10.00", "D", "1234567", "MN", "LOC9", u1, u2, u3, out);
  }
  if (m == "ECheckVoid") return r.ECheckVoid(micr, "10.50", "10.00", "LOC9", u1, u2, u3, out);
  if (m == "ECheckOverride") {
    return r.ECheckOverride(micr, "10.50", "10.00", "S", "1234567", "MN", "LOC9", u1, u2, u3, out);
  }
  if (m == "ECheckDeposit") return r.ECheckDeposit("3", "31.50", "1", "10.50", "LOC9", u1, u2, u3, out);
  ADD_FAILURE() << "no call of " << m;
  return MakeHResult(0x80004005);
}

// The requests before the row's (making the previous answer on the line
// another request's, as near to the row's as it can be), then the row's own.
struct TScenario {
  std::string group;
  std::vector<TCall> before;
  TCall row;
  // The row's own answer could be alike the answer before it on the line
  // (same kind, same amount, no item that tells): it goes on a line of its
  // own, where the copy cannot meet it.
  bool alike = false;
};

std::map<std::string, TScenario> Scenarios() {
  const TCall sale{"CCPurchaseReq", 1000};
  const auto with = [](TCall c, auto change) {
    change(c);
    return c;
  };
  std::map<std::string, TScenario> s;
  // A second sale of one amount meets the first one's approval (an item the store holds).
  s["CCPurchaseReq"] = {"Card", {sale}, with(sale, [](TCall& c) { c.card = kVisa2; })};
  // A return of a sale's amount on another card meets the sale's approval.
  s["CCReturnReq"] = {"Card", {sale}, {"CCReturnReq", 1000, kVisa3}};
  s["CCForceReq"] = {"Card", {{"CCPurchaseReq", 1200}}, {"CCForceReq", 1200, kVisa2, 0, "111111"}};
  // The completion carries the pre-authorisation's approval code; the copy is the pre-authorisation's answer.
  s["CCPreAuthCompletion"] = {"Card", {{"CCPreAuthReq", 1400}}, {"CCPreAuthCompletion", 1400, kVisa1, 0, "*"}};
  // Two sales of one amount, then the void of the first: the copy names the second's item.
  s["CCVoidReq"] = {"Card",
                    {{"CCPurchaseReq", 1600}, {"CCPurchaseReq", 1600, kVisa2}},
                    {"CCVoidReq", 1600, kVisa1, -1}};
  s["CCAdjustmentReq"] = {"Card",
                          {{"CCPurchaseReq", 1800}, {"CCPurchaseReq", 1800, kVisa2}},
                          {"CCAdjustmentReq", 1900, kVisa1, -1}};
  // Two pre-authorisations of one amount (a pump's fixed hold), the second declined by the host.
  s["CCPreAuthReq"] = {"Card", {{"CCPreAuthReq", 2000}}, {"CCPreAuthReq", 2000, kMaster}, true};
  // A debit sale declined by the host after another's approval.
  s["DBPurchase"] = {"DebitCheck", {{"DBPurchase", 1800}}, {"DBPurchase", 2501, kVisa2}};
  s["DBReturn"] = {"DebitCheck", {{"DBPurchase", 2200}}, {"DBReturn", 2200, kVisa2}};
  // A check declined by the host after another's approval.
  s["CHVerificationReq"] = {"DebitCheck", {{"CHVerificationReq", 2000}}, {"CHVerificationReq", 2001}};
  // The time-out reversal of a sale after the reversal of another.
  s["CCParReversalReq"] = {"DebitCheck", {{"CCParReversalReq", 1500}}, {"CCParReversalReq", 2500, kVisa2}};
  for (const char* method : {"TotalsReviewReq", "SingleItemReviewReq", "ThruItemReviewReq", "LastItemReviewReq",
                             "ClearHostReq", "ForceBalReq", "BalanceReq", "ECheckVerification", "ECheckVoid",
                             "ECheckOverride", "ECheckDeposit"}) {
    s[method] = {"BatchECheck", {{"CCPurchaseReq", 1000}}, {method}};
  }
  return s;
}

// What the host's own answer to a request says, read from its record.
struct THostAnswer {
  std::string action, item, approval, text;
};

std::vector<std::string> Fields(const std::string& frame) {
  std::vector<std::string> fields(1);
  for (const char c : frame) {
    if (c == kFS) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

THostAnswer ReadHostAnswer(TAnswerKind layout, const std::string& frame) {
  const std::vector<std::string> f = Fields(frame);
  const auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
  switch (layout) {
    case TAnswerKind::Credit:
      return {at(5).substr(std::min<std::size_t>(12, at(5).size())), at(3), at(7), at(1)};
    case TAnswerKind::Debit:
      return {at(5).substr(std::min<std::size_t>(12, at(5).size())), at(3), "", at(1)};
    case TAnswerKind::Check:
    case TAnswerKind::Reversal:
      return {at(2).substr(std::min<std::size_t>(12, at(2).size())), "", layout == TAnswerKind::Check ? at(3) : "",
              at(1)};
    case TAnswerKind::ECheck:
      return {"", "", "", frame.substr(std::min<std::size_t>(16, frame.size()))};
    default:
      return {at(1).substr(0, 3), "", "", ""};
  }
}

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

struct TLinkAndGroup {
  bool ip;
  const char* group;
};
void PrintTo(const TLinkAndGroup& p, std::ostream* out) { *out << (p.ip ? "Ip " : "HeldModemLine ") << p.group; }

class TWLCopiedKindsTest : public testing::ServerProgramTest, public ::testing::WithParamInterface<TLinkAndGroup> {
 protected:
  TWLCopiedKindsTest()
      : ServerProgramTest(QUORLEN_KDRCOM_PATH, kKdrComServerName,
                          {"KdrCom.Retail", "KdrCom.Retail.1", "KdrCom.General", "KdrCom.General.1"}) {}

  void SetUp() override {
    ServerProgramTest::SetUp();
    ForceDirectories(root_.File("TWL"));
    ForceDirectories(root_.File("Quorlen/History"));
    ::setenv(kLinkWindowsVariable, testing::kTestWindows, 1);
    std::string ini = "[PHONE NUMBERS]\r\nCCAUTHPRIMARY=5550100\r\nCCAUTHSECONDARY=\r\n[MODEM SETTINGS]\r\nLINE=USR "
                      "Modem\r\nHOLDLINETIME=600\r\nDIALATTEMPTS=1\r\n";
    if (GetParam().ip) {
      ipHost_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), kHost);
      ASSERT_NE(ipHost_->Port(), 0);
      ini += "[COMM TYPE]\r\nCOMMTYPEPRIMARY=IP\r\nCOMMTYPESECONDARY=IP\r\n[IP DETAILS]\r\nIPTYPE=IPSSL\r\n"
             "IPSSLADDRESS_PRIMARY=127.0.0.1\r\nIPSSLADDRESS_SECONDARY=127.0.0.1\r\nIPPort=" +
             std::to_string(ipHost_->Port()) + "\r\n[IP LINK]\r\nCABUNDLE=" + testing::TestCaBundle() + "\r\n";
    } else {
      ini += "[COMM TYPE]\r\nCOMMTYPEPRIMARY=MODEM\r\n";
      modem_ = std::make_unique<testing::SimulatedModem>(
          root_.File("peer"), std::string(R"({"guard": 0.05, "numbers": {"5550100": [{"outcome": "connect", )"
                                          R"("host": "tarnwell_host", "options": )") +
                                  kHost + "}]}}");
      ASSERT_TRUE(modem_->Running());
      modem_->AddLine("USR Modem");
    }
    root_.Write("TWL/DezOri.INI", ini);
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    service_ = std::make_unique<testing::RunningKeyService>();
    ASSERT_EQ(Run({"/RegServer"}).exitCode, 0);
    ASSERT_EQ(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general_), S_OK);
    ASSERT_EQ(general_->StartServer(), S_OK);
    ASSERT_EQ(CreateRetailObject("KdrCom.Retail.1", retail_), S_OK);
  }
  void TearDown() override {
    retail_.reset();
    general_.reset();
    ServerProgramTest::TearDown();
    modem_.reset();
    ipHost_.reset();
    service_.reset();
    ::unsetenv(kLinkWindowsVariable);
  }

  std::vector<std::string> Host(const std::string& kind) const {
    return ipHost_ ? ipHost_->Details(kind) : modem_->Details(kind);
  }
  std::vector<std::vector<std::string>> Rows() const {
    TQVDatabase database(TQVDatabase::GetDatabasePath());
    database.Exec(
        "select RESULTCODE, ifnull(ITEMNO, ''), ifnull(APPROVALCODE, ''), ifnull(DESCRIPTION, '') from "
        "qvtransaction order by qvid");
    std::vector<std::vector<std::string>> rows;
    for (bool row = database.First(); row; row = database.Next()) {
      rows.push_back({database.Column(1).AsString(), database.Column(2).AsString(), database.Column(3).AsString(),
                      database.Column(4).AsString()});
    }
    return rows;
  }

  // One call, checked: sent once; its row (or its answer, where it keeps no
  // row) is the host's own answer to it, or the time-out path.
  struct TDone {
    HRESULT result;
    std::string out;
    std::vector<std::string> row;
    std::size_t copies = 0;  // the host's copies of an earlier answer before this request's own
  };
  TDone Step(const TCall& call) {
    SCOPED_TRACE(call.method + " of " + std::to_string(call.cents));
    const TAnswerEcho* echo = AnswerEchoOf(call.method);
    EXPECT_NE(echo, nullptr);
    const std::size_t sent = Host("message").size();
    const std::size_t rows = Rows().size();
    const std::size_t copies = Host("repeat").size();
    TDone done;
    ClearThreadErrorInfo();
    done.result = Invoke(*retail_, call, done.out);
    done.copies = Host("repeat").size() - copies;
    std::string error;
    (void)TakeThreadErrorInfo(error);
    const bool eCheckOverModem = echo->Layout == TAnswerKind::ECheck && !GetParam().ip;
    if (eCheckOverModem) {
      // The e-checks go through the host's gateway only: refused before anything goes.
      EXPECT_EQ(done.result, MakeHResult(0x80040416));
      EXPECT_EQ(Host("message").size(), sent);
      return done;
    }
    const std::vector<std::string> messages = Host("message");
    EXPECT_EQ(messages.size(), sent + 1) << error;
    const std::vector<std::string> replies = Host("reply");
    if (replies.size() != messages.size()) {
      ADD_FAILURE() << "the host answered " << replies.size() << " of " << messages.size() << " requests";
      return done;
    }
    const THostAnswer own = ReadHostAnswer(echo->Layout, FromHex(replies[sent]));
    const std::vector<std::vector<std::string>> after = Rows();
    const bool keepsRow = call.method != "CCParReversalReq" || call.reversalType == 0;
    if (!keepsRow) {
      EXPECT_EQ(after.size(), rows);
      if (done.result == S_OK) { EXPECT_EQ(done.out, own.action); }
      return done;
    }
    EXPECT_EQ(after.size(), rows + 1) << error;
    if (after.size() != rows + 1) return done;
    done.row = after.back();
    if (done.row[0] == kOutcomeUnknownCode) {
      // The time-out path: no answer of this request in time, none taken for it.
      EXPECT_NE(done.result, S_OK);
      ++timeOuts_;
      return done;
    }
    EXPECT_EQ(done.result, S_OK) << error;
    if (echo->Layout == TAnswerKind::ECheck) {
      EXPECT_EQ(done.row[3], own.text);
    } else {
      EXPECT_EQ(done.row[0], own.action);
      EXPECT_EQ(done.row[1], own.item);
      EXPECT_EQ(done.row[2], own.approval);
    }
    return done;
  }

  std::unique_ptr<testing::RunningKeyService> service_;
  std::unique_ptr<testing::SimulatedModem> modem_;
  std::unique_ptr<testing::TarnwellIpHost> ipHost_;
  std::shared_ptr<kdrcom::IGeneral> general_;
  std::shared_ptr<IRetail> retail_;
  int timeOuts_ = 0;
};

// Every row of the table that sends a frame has its scenario.
TEST(TWLCopiedKindsTable, EveryKindKdrComSendsHasItsScenario) {
  const std::map<std::string, TScenario> scenarios = Scenarios();
  std::set<std::string> rows;
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    if (echo.Layout == TAnswerKind::None) continue;
    rows.insert(echo.Method);
    EXPECT_TRUE(scenarios.contains(echo.Method)) << echo.Method << " has no scenario";
  }
  for (const auto& [method, scenario] : scenarios) EXPECT_TRUE(rows.contains(method)) << method;
}

TEST_P(TWLCopiedKindsTest, EachRequestGetsItsOwnAnswerOrTheTimeOutPath) {
  const std::map<std::string, TScenario> scenarios = Scenarios();
  for (const TAnswerEcho& echo : AnswerEchoes()) {
    const auto found = scenarios.find(echo.Method);
    if (found == scenarios.end() || found->second.group != GetParam().group) continue;
    SCOPED_TRACE(echo.Method);
    std::vector<TDone> before;
    for (const TCall& call : found->second.before) before.push_back(Step(call));
    TCall row = found->second.row;
    // A completion names the pre-authorisation's code; a void or an adjustment the first sale's item.
    if (row.origCode == "*" && !before.empty()) row.origCode = before.front().out;
    if (row.item < 0 && !before.empty() && !before.front().row.empty()) row.item = std::stoi(before.front().row[1]);
    const TDone done = Step(row);
    if (HasFailure()) return;
    // The copy met every request whose answer tells it apart; none met a
    // request whose answer cannot, or could be alike the one before, which
    // went on a line of its own.
    const bool ownLine = echo.FreshLine || found->second.alike;
    if (echo.Layout != TAnswerKind::ECheck || GetParam().ip) { EXPECT_EQ(done.copies, ownLine ? 0u : 1u); }
    if (echo.Method == std::string("CCReturnReq") && !done.row.empty() && done.row[0] == "000") {
      // The return's row holds its own item, not the sale's; its void takes
      // out that item at the host, and the sale stands.
      ASSERT_FALSE(before.empty());
      EXPECT_NE(done.row[1], before.front().row[1]);
      const TDone voided = Step({"CCVoidReq", 1000, kVisa3, std::stoi(done.row[1])});
      EXPECT_EQ(voided.row.empty() ? "" : voided.row[1], done.row[1]);
      const std::vector<std::string> messages = Host("message");
      EXPECT_NE(FromHex(messages.back()).find(std::string(1, kFS) + std::to_string(std::stoi(done.row[1])) + kFS),
                std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, TWLCopiedKindsTest,
    ::testing::Values(TLinkAndGroup{true, "Card"}, TLinkAndGroup{false, "Card"}, TLinkAndGroup{true, "DebitCheck"},
                      TLinkAndGroup{false, "DebitCheck"}, TLinkAndGroup{true, "BatchECheck"},
                      TLinkAndGroup{false, "BatchECheck"}),
    [](const ::testing::TestParamInfo<TLinkAndGroup>& info) {
      return std::string(info.param.ip ? "Ip" : "HeldModemLine") + info.param.group;
    });

}  // namespace
}  // namespace quorlen
