// The reversals due, with the real server and KdrCom over IP/SSL to the
// simulated host, which keeps its own record: one the host never answers
// waits its own pause while the others reach the host; after an outage, or
// a stop, a reversal due goes within seconds of the next answered call or
// the start, whatever pause it was left with; reversals the host never
// answers hold a sale at most one receive time-out, go again on their pause
// with no request after them, and meet at most one sale in four; points of
// sale asking reports without pause hold none back; declined rows take no
// room in a pass; a sale cut by KdrCom's end and a fail-over to the modem is
// reversed over IP at the re-connect, no sale after it; a sale whose
// time-out moved the link to its modem back-up is answered at once, its
// reversal left due; a reversal sent again is the same reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/com/link_failures.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/link_row_writers.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "KDRCom/storage/transaction_row.h"
#include "platform/ini_file.h"
#include "platform/safe_file.h"
#include "tests/server_processors/first/vpn_stubs.h"
#include "tests/support/program_clock.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kVisa = "4111111111111111";
const std::string kApproved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";

std::string SaleFields(const std::string& amount, const std::string& receipt) {
  return "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>5454545454545454</ACCOUNT>"
         "<EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>";
}

class TWLDueReversalsTest : public TWLServerTest {
 protected:
  // A sale of `cents` left of unknown outcome, its reversal of type 1 due,
  // stored by KdrCom's writer as KdrCom leaves one.
  void StoreDue(const std::string& cents, const std::string& reversalNo = {}, int tries = 0) {
    TQVTransactionValues row = UnknownOutcomeRow(EarlierRow("1", kVisa, cents, "D" + cents, ""), kNoUsableAnswer,
                                                 ReversalDueNote("1", tries));
    row.REVERSALNO = reversalNo;
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    ASSERT_TRUE(database.InsertTransaction(row, KdrComRowWriter()));
  }

  // A sale of `cents` left of unknown outcome whose reversal the host declined.
  void StoreDeclined(const std::string& cents) {
    TQVTransactionValues row = UnknownOutcomeRow(EarlierRow("1", kVisa, cents, "X" + cents, ""), kNoUsableAnswer,
                                                 ReversalDeclinedNote("051"));
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    ASSERT_TRUE(database.InsertTransaction(row, KdrComRowWriter()));
  }

  // The reversal notes of the rows of unknown outcome, oldest first.
  std::vector<TReversalNote> Notes() {
    std::vector<TReversalNote> notes;
    for (const std::string& d : Rows("case when RESULTCODE = 'UNK' then DESCRIPTION else '' end")) {
      if (!d.empty()) notes.push_back(ReadReversalNote(d));
    }
    return notes;
  }

  // The partial reversals the host received, answered or not.
  static std::size_t ReversalTries(const testing::TarnwellIpHost& host) {
    std::size_t tries = 0;
    for (const std::string& hex : host.Details("message")) {
      const std::string code = HostCodeOf(FromHex(hex));
      tries += code.size() == 6 && (code.substr(4) == "31" || code.substr(4) == "61") ? 1 : 0;
    }
    return tries;
  }

  // The amounts (original, in cents) of the partial reversals the host received.
  static std::vector<std::string> ReversedAmounts(const testing::TarnwellIpHost& host) {
    std::vector<std::string> amounts;
    for (const std::string& hex : host.Details("message")) {
      const std::string message = FromHex(hex);
      const std::string code = HostCodeOf(message);
      if (code.size() != 6 || code.substr(4) != "31") continue;
      for (const std::string cents : {"1001", "1002", "1003", "1004", "1005", "1050"}) {
        if (message.find(kFS + cents + kFS) != std::string::npos) amounts.push_back(cents);
      }
    }
    return amounts;
  }
};

TEST_F(TWLDueReversalsTest, OneTheHostNeverAnswersHoldsNoneOfTheOthers) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["field:1001"]})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  for (const std::string cents : {"1001", "1002", "1003", "1004", "1005"}) StoreDue(cents);
  // A request: the runner looks at what is due beside it.
  EXPECT_NE(Send("NEXT", SaleFields("12.50", "N1")).find(kApproved), std::string::npos) << Log();

  ASSERT_TRUE(Eventually([&] {
    const std::vector<TReversalNote> notes = Notes();
    std::size_t reversed = 0;
    for (const TReversalNote& note : notes) reversed += note.State == TReversalState::Reversed ? 1 : 0;
    return reversed == 4;
  })) << Log();
  const std::vector<TReversalNote> notes = Notes();
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[0].State, TReversalState::Due);
  EXPECT_GE(notes[0].Tries, 1);
  // The four reached the host, each once; the one it never answers went out
  // and waits its pause.
  const std::vector<std::string> reversed = ReversedAmounts(host);
  for (const std::string cents : {"1002", "1003", "1004", "1005"}) {
    EXPECT_EQ(std::count(reversed.begin(), reversed.end(), cents), 1) << cents << "\n" << Log();
  }
  EXPECT_GE(std::count(reversed.begin(), reversed.end(), "1001"), 1);
  // It waits its next try, or its pause is over and it is at the host again.
  const std::string first = Rows("coalesce(REVERSALNO, '')").at(0);
  EXPECT_TRUE(ReadReversalNextTry(first).has_value() || ClaimInFlight(first)) << first;
}

TEST_F(TWLDueReversalsTest, AReversalDueGoesWithinSecondsOfTheHostBeingBack) {
  std::optional<testing::TarnwellIpHost> host;
  host.emplace(root_.File("ip-host"), R"({"approve": true})");
  const int port = host->Port();
  host.reset();
  UseIpHost(port);
  Install({});
  StoreDue("1050");
  // The host is down: the sale is not sent, the reversal reaches no host.
  (void)Send("DOWN", SaleFields("12.50", "N1"));
  ASSERT_TRUE(Eventually([&] {
    const std::vector<TReversalNote> notes = Notes();
    return !notes.empty() && notes[0].Tries >= 1;
  })) << Log();
  // As after a long outage: many tries, the next far off.
  {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    const auto later = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()) + std::chrono::minutes(9);
    database.RunWriteTransaction([&] {
      database.Exec("update QVTRANSACTION set REVERSALNO = ? where RESULTCODE = 'UNK'", {ReversalNextTry(later)});
    });
  }

  // The host is back where the link looks for it, with a record of its own.
  host.emplace(root_.File("ip-host-back"), R"({"approve": true, "port": )" + std::to_string(port) + "}");
  ASSERT_EQ(host->Port(), port);
  EXPECT_NE(Send("BACK", SaleFields("12.50", "N2")).find(kApproved), std::string::npos) << Log();
  const auto answered = Clock::now();
  ASSERT_TRUE(Eventually([&] { return Notes().at(0).State != TReversalState::Due; }, std::chrono::seconds(60)))
      << Log();
  EXPECT_LE(Clock::now() - answered, std::chrono::seconds(10)) << Log();
  EXPECT_EQ(Notes().at(0).State, TReversalState::Reversed) << Log();
  EXPECT_EQ(ReversedAmounts(*host), std::vector<std::string>{"1050"}) << Log();
}

// A reversal a stop left waiting out its pause: nothing is known of the link
// at the start, so it goes then, the host being there.
TEST_F(TWLDueReversalsTest, AReversalLeftWaitingItsPauseGoesAtTheNextStart) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true})");
  UseIpHost(host.Port());
  Install({});
  testing::StopProgram(server_);
  server_ = -1;
  const auto later = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()) + std::chrono::minutes(9);
  StoreDue("1050", ReversalNextTry(later), 4);
  LaunchServer();
  ASSERT_TRUE(Eventually([&] { return Notes().at(0).State != TReversalState::Due; })) << Log();
  EXPECT_EQ(Notes().at(0).State, TReversalState::Reversed) << Log();
  EXPECT_EQ(ReversedAmounts(host), std::vector<std::string>{"1050"}) << Log();
}

// Three reversals the host takes and never answers, a sale after another:
// a sale waits at most for the one try under way (one receive time-out),
// never for the next row's.
TEST_F(TWLDueReversalsTest, ReversalsTheHostNeverAnswersHoldASaleAtMostOneReceiveTimeOut) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["reversal"]})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "10000");
  Install({});
  for (const std::string cents : {"1001", "1002", "1003"}) StoreDue(cents);
  // A request: the runner looks at what is due beside it.
  EXPECT_NE(Send("FIRST", SaleFields("12.50", "F1")).find(kApproved), std::string::npos) << Log();
  // Two tries would be 20 s; one try and a sale's own call stay well below.
  const auto limit = std::chrono::seconds(18);
  std::size_t tries = 0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // The runner is at the host with a reversal it will not hear of: a sale comes.
    ASSERT_TRUE(Eventually([&] { return ReversedAmounts(host).size() > tries; })) << Log();
    tries = ReversedAmounts(host).size();
    const auto sent = Clock::now();
    EXPECT_NE(Send("S" + std::to_string(k), SaleFields("12.50", "S" + std::to_string(k))).find(kApproved),
              std::string::npos)
        << Log();
    EXPECT_LE(Clock::now() - sent, limit) << Log();
  }
  // The runner tried each between the sales, and none is settled without an answer.
  EXPECT_EQ(ReversedAmounts(host), (std::vector<std::string>{"1001", "1002", "1003"})) << Log();
  for (const TReversalNote& note : Notes()) EXPECT_EQ(note.State, TReversalState::Due);
}

// A try the host took and never answered, and no request after it: the
// next try comes on the row's own pause, not at the runner's idle pass.
TEST_F(TWLDueReversalsTest, AnUnansweredTryGoesAgainOnItsPauseWithNoRequestAfter) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["reversal"]})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  StoreDue("1001");
  // A request: the runner looks at what is due beside it.
  EXPECT_NE(Send("NUDGE", SaleFields("12.50", "N1")).find(kApproved), std::string::npos) << Log();
  ASSERT_TRUE(Eventually([&] { return ReversalTries(host) >= 1; })) << Log();
  const auto tried = Clock::now();
  ASSERT_TRUE(Eventually([&] { return ReversalTries(host) >= 2; })) << Log();
  EXPECT_LE(Clock::now() - tried, std::chrono::seconds(30)) << Log();
  EXPECT_EQ(Notes().at(0).State, TReversalState::Due);
}

// A sale's time-out reversal whose answer does not come within the receive
// time-out stays due and goes again as the same reversal: the host gets the
// same message, field for field (type, card, expiry, amount, entry), from
// the sale's own record the first time and from its row the second, so it
// can tell the second for the first one again.
TEST_F(TWLDueReversalsTest, AReversalSentAgainIsTheSameReversal) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["purchase", "reversal"]})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  (void)Send("SALE", SaleFields("10.50", "S1"));
  ASSERT_TRUE(Eventually([&] { return ReversalTries(host) >= 2; }, std::chrono::seconds(120))) << Log();
  std::vector<std::string> reversals;
  for (const std::string& hex : host.Details("message")) {
    const std::string code = HostCodeOf(FromHex(hex));
    if (code.size() == 6 && (code.substr(4) == "31" || code.substr(4) == "61")) reversals.push_back(hex);
  }
  ASSERT_GE(reversals.size(), 2u);
  EXPECT_EQ(FromHex(reversals[1]), FromHex(reversals[0]));
}

// Three reversals the host takes and never answers, a sale every receive
// time-out: the link's tries pause together, so no more than one sale in
// four meets a try under way (a try lasts one receive time-out, the time
// between two sales).
TEST_F(TWLDueReversalsTest, ReversalsTheHostNeverAnswersMeetAtMostOneSaleInFour) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["reversal"]})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  for (const std::string cents : {"1001", "1002", "1003"}) StoreDue(cents);
  EXPECT_NE(Send("FIRST", SaleFields("12.50", "F1")).find(kApproved), std::string::npos) << Log();
  ASSERT_TRUE(Eventually([&] { return ReversalTries(host) >= 1; })) << Log();
  const std::size_t before = ReversalTries(host);
  constexpr int kSales = 20;
  const auto start = Clock::now();
  for (int k = 0; k < kSales; ++k) {
    SCOPED_TRACE(k);
    std::this_thread::sleep_until(start + k * std::chrono::seconds(1));
    const auto sent = Clock::now();
    EXPECT_NE(Send("S" + std::to_string(k), SaleFields("12.50", "S" + std::to_string(k))).find(kApproved),
              std::string::npos)
        << Log();
    // Its own call and at most the one try under way.
    EXPECT_LE(Clock::now() - sent, std::chrono::seconds(10)) << Log();
  }
  EXPECT_LE(ReversalTries(host) - before, static_cast<std::size_t>(kSales / 4)) << Log();
  for (const TReversalNote& note : Notes()) EXPECT_EQ(note.State, TReversalState::Due);
}

// Three points of sale ask the detail report thirty times a second; a sale's
// time-out leaves a row whose reversal the host never answers: its next try
// goes on its pause all the same (report queries call no host and hold no
// reversal back).
TEST_F(TWLDueReversalsTest, PointsOfSaleAskingReportsWithoutPauseHoldNoReversalBack) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["field:1001"]})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1000");
  Install({});
  std::atomic<bool> asking{true};
  std::atomic<int> answered{0};
  std::atomic<int> unanswered{0};
  std::vector<std::thread> pointsOfSale;
  for (int pos = 0; pos < 3; ++pos) {
    pointsOfSale.emplace_back([&, pos] {
      const std::string line =
          "\"REPORTDETAIL\",\"Date Range\",\"03-02-2026\",\"03-02-2026\",\"\",\"F\",\"F\",\"F\",\"\"\r\n";
      for (int n = 0; asking; ++n) {
        const auto asked = Clock::now();
        const std::string name = "Q" + std::to_string(pos) + "_" + std::to_string(n);
        const std::string written = root_.File("pos-" + name);
        if (!WriteFileAtomic(written, line) ||
            std::rename(written.c_str(), root_.File(kMerchant + name + ".QVXMLREQ").c_str()) != 0) {
          ++unanswered;
          return;
        }
        const std::string answer = root_.File(kMerchant + name + ".QVXMLANS");
        if (testing::Eventually([&] { return FileExists(answer); }, std::chrono::seconds(20))) {
          ++answered;
          ::unlink(answer.c_str());
        } else {
          ++unanswered;
        }
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(100));
      }
    });
  }
  ASSERT_TRUE(Eventually([&] { return answered >= 30; })) << Log();
  const std::string answer = Send("LOST", SaleFields("10.01", "L1"));
  EXPECT_NE(answer.find(kOutcomeUnknownNote), std::string::npos) << answer;
  ASSERT_TRUE(Eventually([&] { return ReversalTries(host) >= 1; })) << Log();
  const auto tried = Clock::now();
  const bool again = Eventually([&] { return ReversalTries(host) >= 2; }, std::chrono::seconds(30));
  const auto waited = Clock::now() - tried;
  asking = false;
  for (std::thread& pos : pointsOfSale) pos.join();
  ASSERT_TRUE(again) << Log();
  EXPECT_LE(waited, std::chrono::seconds(15)) << Log();
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_EQ(Notes().at(0).State, TReversalState::Due);
}

// A sale timed out over IP/SSL moves the link to its modem back-up, whose
// host takes a reversal and never answers: the clerk is not kept waiting for
// it. The sale is answered within its own receive time-out and a little
// more, saying its reversal is due; nothing goes back over the modem.
TEST_F(TWLDueReversalsTest, ASaleTimedOutOntoTheModemBackUpIsAnsweredAtOnceItsReversalDue) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": ["field:1050"]})");
  UseIpHost(host.Port());
  for (auto& [section, key, value] : merchantKeys_) {
    if (key == "COMMTYPESECONDARY") value = "MODEM";
  }
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1500");
  testing::VpnStubs stubs(root_);
  stubs.Set("PING", {"-c", "1", "{HOST}"}, {{{"reply"}, 0}});
  stubs.Write();
  InstallCalls({R"({"approve": true, "silent": ["reversal"]})"});
  const auto sent = Clock::now();
  const std::string answer = Send("TO", SaleFields("10.50", "T1"));
  EXPECT_LE(Clock::now() - sent, std::chrono::milliseconds(1500) + std::chrono::seconds(15)) << Log();
  EXPECT_NE(answer.find(kOutcomeUnknownNote), std::string::npos) << answer;
  EXPECT_NE(answer.find(kReversalDueNote), std::string::npos) << answer;
  EXPECT_EQ(answer.find(kReversalSentNote), std::string::npos) << answer;
  ASSERT_FALSE(Notes().empty()) << Log();
  EXPECT_EQ(Notes().at(0).State, TReversalState::Due);
  EXPECT_TRUE(modem_->Dials().empty()) << Log();
}

// A store's history only grows: rows whose reversal the host declined stay
// out of the pass, and a due one behind three hundred of them goes at once.
TEST_F(TWLDueReversalsTest, ADueReversalBehindThreeHundredDeclinedRowsGoesInOnePass) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true})");
  UseIpHost(host.Port());
  Install({});
  for (int i = 0; i < 300; ++i) StoreDeclined(std::to_string(2000 + i));
  StoreDue("1050");
  EXPECT_NE(Send("NEXT", SaleFields("12.50", "N1")).find(kApproved), std::string::npos) << Log();
  ASSERT_TRUE(Eventually([&] {
    const std::vector<TReversalNote> notes = Notes();
    return !notes.empty() && notes.back().State == TReversalState::Reversed;
  })) << Log();
  EXPECT_EQ(ReversedAmounts(host), std::vector<std::string>{"1050"}) << Log();
}

// KdrCom ends while the host has a sale over IP, and the host restarts: the
// reversal's first try meets no host and the link falls back to the modem.
// No sale comes after it and the host is back at once: the reversal goes
// over IP at the re-connect, two minutes on, not at one a later sale would
// schedule (the programs' clock is set forward to it).
TEST_F(TWLDueReversalsTest, ASaleCutByKdrComsEndIsReversedOverIPWithNoSaleAfterIt) {
  testing::ProgramClock clock(root_);
  ASSERT_TRUE(clock.Set(LocalNow()));
  std::optional<testing::TarnwellIpHost> host;
  // The host holds the sale's answer far longer than the test takes to end KdrCom.
  host.emplace(root_.File("ip-host"), R"({"approve": true, "slow": 120})");
  const int port = host->Port();
  UseIpHost(port);
  for (auto& [section, key, value] : merchantKeys_) {
    if (key == "COMMTYPESECONDARY") value = "MODEM";
  }
  testing::VpnStubs stubs(root_);
  stubs.Set("PING", {"-c", "1", "{HOST}"}, {{{"reply"}, 0}});
  stubs.Write();
  Install({});
  WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                          SaleFields("10.50", "C1") + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !host->Details("message").empty(); })) << Log();
  // KdrCom ends first, in the middle of the call: the host going first would
  // end the sale as a time-out of its own, whenever KdrCom saw the
  // connection close before its end, and move the link to the modem with
  // the reversal's try left to the re-connect two minutes on.
  testing::KillProgramsOfThisRoot("KdrCom");
  host.reset();
  ASSERT_TRUE(Eventually([&] {
    const std::vector<TReversalNote> notes = Notes();
    return !notes.empty() && notes.front().Tries >= 1;
  })) << Log();
  host.emplace(root_.File("ip-host-back"), R"({"approve": true, "port": )" + std::to_string(port) + "}");
  ASSERT_EQ(host->Port(), port);
  ASSERT_TRUE(clock.Set(ToLocal(Now() + std::chrono::minutes(3))));
  const auto back = Clock::now();
  ASSERT_TRUE(Eventually([&] {
    const std::vector<TReversalNote> notes = Notes();
    return !notes.empty() && notes.front().State == TReversalState::Reversed;
  }, std::chrono::seconds(120))) << Log();
  EXPECT_LE(Clock::now() - back, std::chrono::seconds(60)) << Log();
  EXPECT_EQ(ReversedAmounts(*host), std::vector<std::string>{"1050"}) << Log();
  // Where its first try met no host and left the link on the modem (the
  // try may also have reached the host before its end, and been cut with
  // it), the re-connect brought IP back.
  const std::string log = Log();
  if (log.find("IP/VPN connect failed - switching to modem") != std::string::npos) {
    EXPECT_NE(log.find("IP host pinged successfully - Switching back to IP"), std::string::npos) << log;
  }
  EXPECT_EQ(TMemIniFile(MapPath("C:\\TWL\\DezOri.INI")).ReadString("COMM TYPE", "COMMTYPEPRIMARY", ""), "IP");
}

}  // namespace
}  // namespace quorlen
