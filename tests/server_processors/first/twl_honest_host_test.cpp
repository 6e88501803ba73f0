// What the rules against copies cost a store whose host never sends one,
// end to end through the real QorlnSrv and KdrCom against the first
// processor's simulated host answering by itself, over IP and over a modem
// line held between calls: two pre-authorisations and two checks of one
// amount, each approved under the one code the host gives every approval,
// are approved and stored approved, and nothing is reported to the owner;
// the hold-line keep-alive keeps the call it holds, adds no row, and a sale
// that comes during one goes on that call; a store's hour of honest requests
// makes only the calls or connections its requests need (the count is in
// the test's output).
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

const std::string kApproved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";
const std::string kNoRequestTook = "that no request took";

std::string Card(const std::string& type, const std::string& account, const std::string& amount,
                 const std::string& receipt) {
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>" + account +
         "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt +
         "</RECEIPT><ZIP>55401</ZIP>";
}
std::string Check(const std::string& amount, const std::string& account, const std::string& number) {
  return "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE><AMOUNT>" + amount +
         "</AMOUNT><CHECKROUTINGNO>123456789</CHECKROUTINGNO><CHECKACCOUNTNO>" + account +
         "</CHECKACCOUNTNO><CHECKNO>" + number + "</CHECKNO>";
}

// The host's code of the totals review ("CM1" and these six characters).
constexpr const char* kTotalsReviewCode = "A30001";

class TWLHonestHostTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Ip() const { return GetParam(); }

  // The host approves by itself, every approval under its one code 123456.
  // `holdLine`: the modem's line held HOLDLINETIME seconds, the server's
  // keep-alive on for a minute (every 6 s).
  void Start(const std::string& hostOptions = R"({"approve": true})", int holdLineTime = 600) {
    if (Ip()) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), hostOptions);
      UseIpHost(host_->Port());
    } else {
      merchantKeys_.emplace_back("MODEM SETTINGS", "HOLDLINETIME", std::to_string(holdLineTime));
    }
    setupKeys_ = {{"SETUP", "CHECKVERTYPE", "1"},
                  {"ADVANCEDHOLDLINE", "ENABLEHOLDLINE", "1"},
                  {"ADVANCEDHOLDLINE", "MAXHOLDLINETIME", "1"}};
    InstallCalls({hostOptions});
  }
  std::vector<std::string> Host(const std::string& kind) const {
    return Ip() ? host_->Details(kind) : modem_->Details(kind);
  }
  // The calls dialled, or the connections the host took.
  std::size_t Lines() const { return Ip() ? host_->Details("connect").size() : modem_->Dials().size(); }
  std::size_t HostCalls(const std::string& code) const {
    std::size_t n = 0;
    for (const std::string& hex : Host("message")) n += HostCodeOf(FromHex(hex)) == code ? 1 : 0;
    return n;
  }
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }
  std::size_t UnclaimedAudits() const {
    std::size_t n = 0;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) n += text.find(kNoRequestTook) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

// An issuer may give two approvals of one amount one code: each is its
// request's own. The second of each pair could be alike the first one's
// answer, so it goes on a call or connection of its own, where no copy of
// that answer can come, and takes its answer by its fields alone.
TEST_P(TWLHonestHostTest, TwoPreAuthorisationsAndTwoChecksOfOneAmountAreBothApproved) {
  Start();
  const struct {
    const char* name;
    std::string request;
  } steps[] = {
      {"first pre-authorisation", Card("QV_PREAUTH", "4111111111111111", "75.00", "P1")},
      {"second pre-authorisation", Card("QV_PREAUTH", "5454545454545454", "75.00", "P2")},
      {"first check", Check("20.00", "987654", "1001")},
      {"second check", Check("20.00", "123987", "2002")},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string answer = Send("HONEST" + std::to_string(++n), step.request);
    EXPECT_NE(answer.find(kApproved), std::string::npos) << answer << Log();
    EXPECT_NE(answer.find("123456"), std::string::npos) << answer;
  }
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || APPROVALCODE || '/' || AMT"),
            (std::vector<std::string>{"7/000/123456/7500", "7/000/123456/7500", "200/000/123456/2000",
                                      "200/000/123456/2000"}))
      << Log();
  EXPECT_EQ(Host("message").size(), 4u);
  // The first of each kind shares the line; the second of each goes on a new one.
  EXPECT_EQ(Lines(), 3u) << Log();
  EXPECT_EQ(ErrorLog().find(kNoRequestTook), std::string::npos) << ErrorLog();
  EXPECT_EQ(UnclaimedAudits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, TWLHonestHostTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "HeldModemLine"; });

// The keep-alive over a held modem line (HOLDLINETIME 16 s: a review every
// 6 s, for a minute after the last request): each review goes on the call
// the sale made and adds no row; a sale that comes while a review is at the
// slow host goes on the same call once that one exchange is over.
class TWLHeldLineKeepAliveTest : public TWLHonestHostTest {};

TEST_P(TWLHeldLineKeepAliveTest, TheKeepAliveKeepsTheCallItHoldsAndAddsNoRow) {
  Start(R"({"approve": true, "slow": 1})", 16);
  ASSERT_NE(Send("SALE1", Card("QV_SALE", "4111111111111111", "10.00", "R1")).find(kApproved), std::string::npos)
      << Log();
  ASSERT_TRUE(Eventually([&] { return HostCalls(kTotalsReviewCode) >= 3; }, std::chrono::seconds(120))) << Log();
  EXPECT_EQ(Lines(), 1u) << Log();
  // The next sale comes while a review is at the host.
  const std::size_t reviews = HostCalls(kTotalsReviewCode);
  ASSERT_TRUE(Eventually([&] { return HostCalls(kTotalsReviewCode) > reviews; }, std::chrono::seconds(60))) << Log();
  ASSERT_NE(Send("SALE2", Card("QV_SALE", "4111111111111111", "12.00", "R2")).find(kApproved), std::string::npos)
      << Log();
  EXPECT_EQ(Lines(), 1u) << Log();
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || AMT"),
            (std::vector<std::string>{"1/000/1000", "1/000/1200"}))
      << Log();
  EXPECT_EQ(ErrorLog().find(kNoRequestTook), std::string::npos) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Links, TWLHeldLineKeepAliveTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "HeldModemLine"; });

// A store's hour, compressed: sales, a decline, pre-authorisations (two of
// one amount), checks (two of one amount), a return, a sale and its void, a
// quiet spell the keep-alive holds, a sale, the settlement with the host's
// totals. Every request is answered as the host meant it, no row is the
// keep-alive's, and the calls or connections made are counted: the first,
// and one for each request whose answer could be alike the one before it on
// the line or echoes nothing that can tell (the second pre-authorisation and
// check, the void right after its sale, the settlement's review and balance).
TEST_P(TWLHonestHostTest, AnHourOfHonestRequestsMakesTheCallsItsRequestsNeed) {
  Start(R"({"approve": true})", 16);
  const std::vector<std::string> requests = {
      Card("QV_SALE", "4111111111111111", "10.00", "H1"),
      Card("QV_SALE", "4012888888881881", "12.00", "H2"),
      Card("QV_SALE", "4111111111111111", "10.01", "H3"),
      Card("QV_PREAUTH", "4111111111111111", "75.00", "H4"),
      Card("QV_PREAUTH", "5454545454545454", "75.00", "H5"),
      Check("20.00", "987654", "1001"),
      Check("20.00", "123987", "2002"),
      Card("QV_RETURN", "4111111111111111", "5.00", "H8"),
      Card("QV_SALE", "4012888888881881", "30.00", "H9"),
      Card("QV_VOID", "4012888888881881", "30.00", "H9"),
  };
  int n = 0;
  for (const std::string& request : requests) (void)Send("HOUR" + std::to_string(++n), request);
  // The quiet spell: three keep-alives over the modem, none over IP (it pings).
  if (!Ip()) {
    const std::size_t reviews = HostCalls(kTotalsReviewCode);
    ASSERT_TRUE(Eventually([&] { return HostCalls(kTotalsReviewCode) >= reviews + 3; }, std::chrono::seconds(120)))
        << Log();
  }
  (void)Send("HOUR" + std::to_string(++n), Card("QV_SALE", "4111111111111111", "14.00", "H11"));
  const std::size_t beforeSettle = Lines();
  const std::string settled = SendRequest("HOURSETTLE", "QV_BALANCE,T,000000000001,,,,,,,,,,,CL");
  EXPECT_NE(settled.find("\"0001\""), std::string::npos) << settled << Log();
  EXPECT_EQ(Rows("RESULTCODE"), (std::vector<std::string>{"000", "000", "051", "000", "000", "000", "000", "000",
                                                           "000", "000", "000", "000", "000"}))
      << Log();
  std::cout << "[ measure ] " << (Ip() ? "IP connections" : "modem calls") << " of the honest hour: " << Lines()
            << " (before the settlement " << beforeSettle << ")\n";
  EXPECT_EQ(beforeSettle, 4u) << Log();
  EXPECT_EQ(Lines(), 6u) << Log();
  EXPECT_EQ(UnclaimedAudits(), 0u);
}

}  // namespace
}  // namespace quorlen
