// The real QorlnSrv killed while a host has a request that moves no money
// (the first processor's force balance through KdrCom over TLS to
// tests/peers/tarnwell_host.py; the gift batch close-out through FennickCom
// and the simulated modem to tests/peers/gift_host.py), each host answering
// slowly: the link server journals the call as the server does, under one
// identity, and stores the host's answer once it comes. Started again, the
// server never sends the request a second time, the point of sale is
// answered from the host's row, and the request has that one row (the
// server's own entry never becomes a second row of unknown outcome).
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "linkservers/link/link_windows.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/installation/default_installation.h"
#include "server/loop/unbegun_requests.h"
#include "tests/support/build_dir.h"
#include "tests/support/end_to_end_link_windows.h"
#include "tests/support/json_text.h"
#include "tests/support/real_server.h"
#include "tests/support/simulated_modem.h"
#include "tests/support/tarnwell_ip_host.h"

namespace quorlen {
namespace {

using testing::JsonQuoted;

using namespace std::chrono_literals;

constexpr char kFS = 0x1C;
constexpr const char* kTwlNumber = "5550100";
constexpr const char* kGiftNumber = "5550200";
const std::string kMerchant = "Quorlen/Transactions/Merchant1/";
// What a point of sale is told of a request whose call the stop cut short.
constexpr const char* kEndedDuringCall = "OUTCOME UNKNOWN - the program ended during the host call";

std::string FromHex(const std::string& hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

std::string WithFS(std::string text) {
  for (char& c : text) {
    if (c == '|') c = kFS;
  }
  return text;
}

std::string Element(const std::string& answer, const std::string& name) {
  const std::size_t open = answer.find("<" + name + ">");
  if (open == std::string::npos) return "<none>";
  const std::size_t from = open + name.size() + 2;
  return answer.substr(from, answer.find("</" + name + ">", from) - from);
}

std::string XmlRequest(const std::string& type, const std::string& elements) {
  return "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE>" +
         elements + "</TRANSACTION></QVTRANSACTION>";
}

class UnjournalledKindsKillTest : public testing::RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    ::setenv(kLinkWindowsVariable, testing::kEndToEndLinkWindows, 1);
  }
  void TearDown() override {
    RealServerTest::TearDown();
    modem_.reset();
    std::filesystem::remove_all(PeerFolder());
    ::unsetenv(kLinkWindowsVariable);
  }

  // The simulated hosts see what real ones see: their folder lies beside the root.
  std::string PeerFolder() const { return root_.Path() + "-peer"; }

  void Register(const char* program) {
    const pid_t registration = testing::Start({program, "/RegServer"}, root_.File("register.out"));
    ASSERT_EQ(testing::WaitExit(registration), 0);
  }

  // Drops the request, waits until its host has it, kills the server (as a
  // crash does) and starts it again; gives the answer.
  std::string KilledWhileTheHostHasIt(const std::string& name, const std::string& request,
                                      const std::function<std::size_t()>& received) {
    WriteRequest(kMerchant + name + ".QVR", request);
    EXPECT_TRUE(Eventually([&] { return received() == 1; }, testing::Stretched(60s))) << Log();
    EXPECT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
    LaunchServer();
    return Answer(kMerchant + name + ".QVA");
  }

  // Whether the audit names an unknown outcome the start stored.
  bool AuditedUnknown() const {
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) {
        if (text.find(kEndedDuringCall) != std::string::npos) return true;
      }
    }
    return false;
  }

  // The rows of the installation's database, once no call is left in flight
  // (the server's entry of the call resolved after the link server's row).
  std::size_t RowsOnceSettled() {
    const auto settled = [] {
      std::vector<TQVRowSpool> journals = LinkCallJournals();
      journals.emplace_back(JournalFolderOf(InstallDir()), ServerRowWriter());
      return std::all_of(journals.begin(), journals.end(), [](const TQVRowSpool& j) { return j.Files().empty(); });
    };
    EXPECT_TRUE(Eventually(settled, testing::Stretched(60s))) << Log();
    std::this_thread::sleep_for(1s);
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select count(*) from QVTRANSACTION");
    return database.Next() ? static_cast<std::size_t>(database.Column(1).AsInteger()) : 0;
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
  std::unique_ptr<testing::SimulatedModem> modem_;
};

// The force balance: KdrCom journals it, and the server under the same identity.
TEST_F(UnjournalledKindsKillTest, AForceBalanceTheHostTookIsNeverSentAgainAndIsAnsweredFromItsOneRow) {
  host_ = std::make_unique<testing::TarnwellIpHost>(PeerFolder() + "/ip-host", R"({"tls": "host", "slow": 3.0})");
  ASSERT_NE(host_->Port(), 0);
  const pid_t defaults = testing::Start(
      {testing::BuildDir() + "/server/shell/QorlnSrvDefaults", "--ip", "127.0.0.1:" + std::to_string(host_->Port()),
       "--ca-bundle", testing::SourceDir() + "/tests/peers/tls/ca.pem"},
      root_.File("defaults.out"));
  ASSERT_EQ(testing::WaitExit(defaults), 0) << root_.Read("defaults.out");
  ASSERT_NO_FATAL_FAILURE(Register(QUORLEN_KDRCOM_PATH));
  training_ = false;
  StartKeyService();
  LaunchServer();
  // The force balance's request: "A50001" after its routing data.
  const auto forceBalances = [&] {
    std::size_t count = 0;
    for (const std::string& hex : host_->Details("message")) count += FromHex(hex).find("A50001") != std::string::npos;
    return count;
  };
  const std::string answer =
      KilledWhileTheHostHasIt("FORCEBAL", XmlRequest("QV_FORCE_BAL", "<CLERK>C1</CLERK>"), forceBalances);
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
  EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), "Approved") << answer << Log();
  EXPECT_NE(Log().find("is answered from its stored row"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("was taken but not begun"), std::string::npos) << Log();
  EXPECT_EQ(RowsOnceSettled(), 1u) << Log();
  EXPECT_FALSE(AuditedUnknown());
  // Had it been taken again, its answer would have come after a second call.
  EXPECT_EQ(forceBalances(), 1u) << Log();
}

// The gift batch close-out: FennickCom journals it, and the server under the same identity.
TEST_F(UnjournalledKindsKillTest, AGiftCloseOutTheHostTookIsNeverSentAgainAndIsAnsweredFromItsOneRow) {
  PrepareDefaultInstallation(installation_);
  const std::string head = "0085A0110 |FZ|01100045CLIENT1|0001|12|19991231235959" + std::string("1|2|3|||") +
                           std::string(9, ' ') + "0000";
  const std::string closed = WithFS(head + "H9|0+|4000+|0+|F5|F6|");
  const std::string twl = R"({"outcome": "connect", "host": "tarnwell_host", "options": {}})";
  const std::string gift = R"({"outcome": "connect", "host": "gift_host", "options": {"mirror": true, "answers": {"0110": )" +
                           JsonQuoted(closed) + R"(}, "slow": 3}})";
  modem_ = std::make_unique<testing::SimulatedModem>(
      PeerFolder(), std::string(R"({"guard": 0.05, "numbers": {")") + kTwlNumber + "\": [" + twl + "], \"" +
                        kGiftNumber + "\": [" + gift + "]}}");
  ASSERT_TRUE(modem_->Running());
  modem_->AddLine("USR Modem");
  TDefaultFirstProcessor link;
  link.device = modem_->Device();
  link.phoneNumber = kTwlNumber;
  link.lineName = "USR Modem";
  PrepareDefaultFirstProcessor(link);
  TDefaultGiftProcessor giftLink;
  giftLink.device = modem_->Device();
  giftLink.phoneNumber = kGiftNumber;
  giftLink.lineName = "USR Modem";
  PrepareDefaultGiftProcessor(giftLink);
  TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
  merchant.WriteString("MODEM SETTINGS", "HOLDLINETIME", "0");
  merchant.WriteString("MODEM SETTINGS", "DIALATTEMPTS", "1");
  ASSERT_TRUE(merchant.UpdateFile());
  ASSERT_NO_FATAL_FAILURE(Register(QUORLEN_KDRCOM_PATH));
  ASSERT_NO_FATAL_FAILURE(Register(QUORLEN_FENNICKCOM_PATH));
  training_ = false;
  StartKeyService();
  LaunchServer();
  // The close-out's messages: the gift link's "|FZ|" frames of code 0110.
  const auto closeOuts = [&] {
    std::size_t count = 0;
    for (const std::string& hex : modem_->Details("message")) {
      const std::string text = FromHex(hex);
      count += text.find(std::string(1, kFS) + "FZ" + kFS) != std::string::npos && text.find("0110") != std::string::npos;
    }
    return count;
  };
  const std::string answer = KilledWhileTheHostHasIt(
      "CLOSE", XmlRequest("GCBATCHCLOSE", "<CLERK>C1</CLERK><REGISTER>R1</REGISTER>"), closeOuts);
  EXPECT_EQ(Element(answer, "RESULT_SUCCESS"), "T") << answer;
  EXPECT_EQ(Element(answer, "RESULT_DESCRIPTION"), "Approved") << answer << Log();
  EXPECT_NE(Log().find("is answered from its stored row"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("was taken but not begun"), std::string::npos) << Log();
  EXPECT_EQ(RowsOnceSettled(), 1u) << Log();
  EXPECT_FALSE(AuditedUnknown());
  EXPECT_EQ(closeOuts(), 1u) << Log();
}

}  // namespace
}  // namespace quorlen
