// The real server and KdrCom over IP/SSL to the first processor's simulated
// host: the path of a call of unknown outcome and its reversal waits for no
// unrelated work. A sale KdrCom's end cut short gets its row and its first
// reversal try while three points of sale ask the detail report without
// pause; reversals a host left unanswered while it answered sales go as soon
// as it answers again, not when their pause would have ended; and a link on
// its modem back-up stays there while a gateway answers pings with a host
// behind it that answers nothing: every sale goes over the modem.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/com/link_failures.h"
#include "common/store/link_row_writers.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/ini_file.h"
#include "platform/safe_file.h"
#include "tests/server_processors/first/vpn_stubs.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kApproved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";
// What each test bounds from above: the row, the try, the reversals after an answer.
constexpr auto kWithin = 15s;

std::string SaleFields(const std::string& amount, const std::string& receipt) {
  return "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>5454545454545454</ACCOUNT>"
         "<EXPIRATION>2712</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>";
}

// Points of sale that ask the detail report, each again as soon as its
// answer is there, until they are stopped.
class ReportAskers {
 public:
  ReportAskers(const testing::TempRoot& root, int count) {
    for (int pos = 0; pos < count; ++pos) {
      threads_.emplace_back([this, &root, pos] {
        const std::string line =
            "\"REPORTDETAIL\",\"Date Range\",\"03-02-2026\",\"03-02-2026\",\"\",\"F\",\"F\",\"F\",\"\"\r\n";
        for (int n = 0; asking_; ++n) {
          const std::string name = "Q" + std::to_string(pos) + "_" + std::to_string(n);
          const std::string written = root.File("pos-" + name);
          if (!WriteFileAtomic(written, line) ||
              std::rename(written.c_str(), root.File(kMerchant + name + ".QVXMLREQ").c_str()) != 0) {
            ++unanswered_;
            return;
          }
          const std::string answer = root.File(kMerchant + name + ".QVXMLANS");
          if (testing::Eventually([&] { return FileExists(answer); }, 30s)) {
            ++answered_;
            ::unlink(answer.c_str());
          } else {
            ++unanswered_;
          }
        }
      });
    }
  }
  ~ReportAskers() { Stop(); }
  void Stop() {
    asking_ = false;
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  int Answered() const { return answered_; }
  int Unanswered() const { return unanswered_; }

 private:
  std::atomic<bool> asking_{true};
  std::atomic<int> answered_{0};
  std::atomic<int> unanswered_{0};
  std::vector<std::thread> threads_;
};

class UnknownOutcomeHoldsTest : public TWLServerTest {
 protected:
  // A sale of `cents` left of unknown outcome, its reversal of type 1 due,
  // stored by KdrCom's writer as KdrCom leaves one.
  static void StoreDue(const std::string& cents) {
    const TQVTransactionValues row = UnknownOutcomeRow(EarlierRow("1", "4111111111111111", cents, "D" + cents, ""),
                                                       kNoUsableAnswer, ReversalDueNote("1"));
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

  bool AllReversed() {
    const std::vector<TReversalNote> notes = Notes();
    if (notes.empty()) return false;
    for (const TReversalNote& note : notes) {
      if (note.State != TReversalState::Reversed) return false;
    }
    return true;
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

  std::string LinkOrder() {
    const TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
    return merchant.ReadString("COMM TYPE", "COMMTYPEPRIMARY", "") + "/" +
           merchant.ReadString("COMM TYPE", "COMMTYPESECONDARY", "");
  }
};

// KdrCom is killed while the host holds the sale and prepares its approval;
// three points of sale go on asking the detail report back to back. The
// clerk is told at once, and the row of unknown outcome and the first try of
// its reversal follow within seconds, not once the reports stop.
TEST_F(UnknownOutcomeHoldsTest, ALostCallsRowAndReversalComeWhilePointsOfSaleAskReports) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "slow": 3})");
  InstallIp(host);
  ReportAskers askers(root_, 3);
  ASSERT_TRUE(Eventually([&] { return askers.Answered() >= 10; })) << Log();

  WriteRequest(kMerchant + "CUT.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" +
                                          SaleFields("10.50", "C1") + "</TRANSACTION></QVTRANSACTION>");
  ASSERT_TRUE(Eventually([&] { return !host.Details("message").empty(); })) << Log();
  testing::KillProgramsOfThisRoot("KdrCom");
  const auto killed = Clock::now();
  const int answeredAtKill = askers.Answered();
  const std::string cut = Answer(kMerchant + "CUT.QVA");
  EXPECT_NE(cut.find(kOutcomeUnknownNote), std::string::npos) << cut;

  const bool stored = Eventually([&] { return !Notes().empty(); }, 90s);
  const auto storedAfter = Clock::now() - killed;
  const bool tried = stored && Eventually([&] { return ReversalTries(host) >= 1; }, 90s);
  const auto triedAfter = Clock::now() - killed;
  const int answeredMeanwhile = askers.Answered();
  askers.Stop();
  ASSERT_TRUE(stored) << Log();
  ASSERT_TRUE(tried) << Log();
  EXPECT_LE(storedAfter, kWithin) << Log();
  EXPECT_LE(triedAfter, kWithin) << Log();
  // The reports went on meanwhile, each answered.
  EXPECT_GT(answeredMeanwhile, answeredAtKill);
  EXPECT_EQ(askers.Unanswered(), 0);
}

// The host takes three reversals and answers none of them while it answers
// every sale; the link's unanswered tries pause longer each time (40 s
// after the third). Then it answers again: its first answer, to a sale,
// sends the reversals due within seconds, not when the pause would end.
TEST_F(UnknownOutcomeHoldsTest, TheHostsFirstAnswerEndsTheReversalsPause) {
  testing::TarnwellIpHost host(root_.File("ip-host"),
                               R"({"approve": true, "silent": ["reversal"], "silent_first": 3})");
  UseIpHost(host.Port());
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1500");
  Install({});
  StoreDue("1001");
  StoreDue("1002");
  for (int k = 0; ReversalTries(host) < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_LT(k, 10) << Log();
    const std::size_t before = ReversalTries(host);
    EXPECT_NE(Send("S" + std::to_string(k), SaleFields("12.50", "S" + std::to_string(k))).find(kApproved),
              std::string::npos)
        << Log();
    ASSERT_TRUE(Eventually([&] { return ReversalTries(host) > before; }, 60s)) << Log();
  }
  // The last try has ended (its row counts it) before the next sale.
  ASSERT_TRUE(Eventually([&] {
    int tries = 0;
    for (const TReversalNote& note : Notes()) tries += note.Tries;
    return tries >= 3;
  })) << Log();
  ASSERT_EQ(Notes().size(), 2u);
  for (const TReversalNote& note : Notes()) EXPECT_EQ(note.State, TReversalState::Due);

  EXPECT_NE(Send("BACK", SaleFields("12.50", "B1")).find(kApproved), std::string::npos) << Log();
  const auto answered = Clock::now();
  ASSERT_TRUE(Eventually([&] { return AllReversed(); }, 90s)) << Log();
  EXPECT_LE(Clock::now() - answered, kWithin) << Log();
  // Three unanswered, and each row's answered one.
  EXPECT_EQ(ReversalTries(host), 5u) << Log();
}

// A sale over IP/SSL times out and moves the link to its modem back-up; the
// gateway answers every ping, the host behind it nothing. The sales that
// follow go over the modem, which answers them: the reversal due does not
// bring the IP link back before the re-connect.
TEST_F(UnknownOutcomeHoldsTest, AGatewayThatAnswersPingsKeepsNoSaleOffTheModemBackUp) {
  testing::TarnwellIpHost host(root_.File("ip-host"), R"({"approve": true, "silent": true})");
  UseIpHost(host.Port());
  for (auto& [section, key, value] : merchantKeys_) {
    if (key == "COMMTYPESECONDARY") value = "MODEM";
  }
  merchantKeys_.emplace_back("IP LINK", "RECEIVETIMEOUT", "1500");
  testing::VpnStubs stubs(root_);
  stubs.Set("PING", {"-c", "1", "{HOST}"}, {{{"reply"}, 0}});
  stubs.Write();
  InstallCalls({R"({"approve": true, "silent": ["reversal"]})"});
  const std::string lost = Send("TO", SaleFields("10.50", "T1"));
  EXPECT_NE(lost.find(kOutcomeUnknownNote), std::string::npos) << lost;
  ASSERT_EQ(host.Details("message").size(), 1u) << Log();
  EXPECT_EQ(LinkOrder(), "MODEM/IP") << Log();

  // A sale every few seconds: each goes over the modem and is answered.
  constexpr int kSales = 6;
  const auto start = Clock::now();
  for (int k = 0; k < kSales; ++k) {
    SCOPED_TRACE(k);
    std::this_thread::sleep_until(start + k * 3s);
    const std::size_t modemBefore = modem_->Details("message").size();
    const std::string answer = Send("M" + std::to_string(k), SaleFields("12.50", "M" + std::to_string(k)));
    EXPECT_NE(answer.find(kApproved), std::string::npos) << answer << "\n" << Log();
    EXPECT_EQ(modem_->Details("message").size(), modemBefore + 1) << Log();
  }
  // Nothing but the first sale went to the host that answers nothing.
  EXPECT_EQ(host.Details("message").size(), 1u) << Log();
  EXPECT_EQ(LinkOrder(), "MODEM/IP") << Log();
  EXPECT_EQ(Log().find("ReverseDueCalls- IP host pinged successfully"), std::string::npos) << Log();
  ASSERT_FALSE(Notes().empty()) << Log();
  EXPECT_EQ(Notes().front().State, TReversalState::Due);
}

}  // namespace
}  // namespace quorlen
