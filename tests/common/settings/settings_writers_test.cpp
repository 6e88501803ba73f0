// The server's writers of the settings files against the owner's save at the
// terminal's Setup: each held between its read and its write while the other
// writes, in both orders, and each held under the lock while the other
// tries. Every change stands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "common/base/qv_constants.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/settings_on_file.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "platform/settings_write.h"
#include "platform/settings_writers.h"
#include "platform/system_root.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;
// A writer's read; what it gives back is its write.
using TRead = std::function<std::function<void()>()>;

struct TWriterCase {
  const char* writer;  // as the inventory names it
  const char* commTypes;  // the first processor's link as the case begins
  TRead read;
  std::function<void(const TMemIniFile& main, const TMemIniFile& server)> expect;
};

// The owner's save as the terminal's Setup makes it: the dialog's copy read
// when it opened, four values changed, and the check service it shares with
// the server.
std::function<void()> OwnerReads() {
  auto dialog = std::make_shared<TVSKKDRini>(false);
  auto server = std::make_shared<TMonitorSetup>();
  return [dialog, server] {
    dialog->StoreName = "Owner's Store";
    dialog->RequireCVV2 = true;
    dialog->CCAuthPrimary = "5550100";
    dialog->ReviewTime = std::chrono::hours(3);
    dialog->Save();
    server->CheckVerType = 3;
    server->Save();
  };
}

// A writer that decides on the file itself reads nothing before its write.
std::function<void()> Decided(std::function<void()> change) { return change; }

const std::vector<TWriterCase>& Cases() {
  static const std::vector<TWriterCase> cases = {
      {"TMonitorCore::ApplyOffline", "IP MODEM",
       [] {
         // The server's long-held copy, switched by the owner on its window.
         auto held = std::make_shared<TVSKKDRini>(false);
         return std::function<void()>([held] {
           held->OfflineProcessing = true;
           held->Save();
         });
       },
       [](const TMemIniFile& main, const TMemIniFile&) {
         EXPECT_EQ(main.ReadString("SETTLEMENT", "OFFLINEPROCESSING", ""), "1");
         EXPECT_EQ(main.ReadString("COMM TYPE", "COMMTYPEPRIMARY", ""), "IP");
       }},
      {"FailOverFirstProcessorToModem (FormatKdrReturnCode)", "IP MODEM",
       [] { return Decided([] { EXPECT_TRUE(FailOverFirstProcessorToModem()); }); },
       [](const TMemIniFile& main, const TMemIniFile&) {
         EXPECT_EQ(main.ReadString("COMM TYPE", "COMMTYPEPRIMARY", ""), "MODEM");
         EXPECT_EQ(main.ReadString("COMM TYPE", "COMMTYPESECONDARY", ""), "IP");
       }},
      {"SwitchFirstProcessorBackToIP (timed job, reversal runner, start)", "MODEM IP",
       [] { return Decided([] { EXPECT_TRUE(SwitchFirstProcessorBackToIP()); }); },
       [](const TMemIniFile& main, const TMemIniFile&) {
         EXPECT_EQ(main.ReadString("COMM TYPE", "COMMTYPEPRIMARY", ""), "IP");
         EXPECT_EQ(main.ReadString("COMM TYPE", "COMMTYPESECONDARY", ""), "MODEM");
       }},
      {"TTWLIPUtils::SwapGatewayAddresses", "IP MODEM",
       [] {
         return Decided([] {
           const TSettingsPair gateways{"IP DETAILS", "IPSSLADDRESS_PRIMARY", "IPSSLADDRESS_SECONDARY", "", ""};
           EXPECT_TRUE(SwapSettingsPair(MapPath(TwlIniPath), gateways, "one.example", "two.example"));
         });
       },
       [](const TMemIniFile& main, const TMemIniFile&) {
         EXPECT_EQ(main.ReadString("IP DETAILS", "IPSSLADDRESS_PRIMARY", ""), "two.example");
         EXPECT_EQ(main.ReadString("IP DETAILS", "IPSSLADDRESS_SECONDARY", ""), "one.example");
       }},
      {"AdvanceGiftBatchRefNo", "IP MODEM",
       [] {
         return Decided([] {
           EXPECT_EQ(AdvanceSettingsCounter(TMonitorSetup::FileName(), "GIFTCARD", "GIFTBATCHREFNO", 1, 0, 1), 11);
         });
       },
       [](const TMemIniFile&, const TMemIniFile& server) {
         EXPECT_EQ(server.ReadString("GIFTCARD", "GIFTBATCHREFNO", ""), "11");
         EXPECT_EQ(server.ReadString("GIFTCARD", "GIFTBATCHNO", ""), "3");
       }},
      {"StartGiftBatch", "IP MODEM",
       [] {
         return Decided([] {
           SetSettingsValues(TMonitorSetup::FileName(),
                             {{"GIFTCARD", "GIFTBATCHNO", "4"}, {"GIFTCARD", "GIFTBATCHREFNO", "1"}});
         });
       },
       [](const TMemIniFile&, const TMemIniFile& server) {
         EXPECT_EQ(server.ReadString("GIFTCARD", "GIFTBATCHNO", ""), "4");
         EXPECT_EQ(server.ReadString("GIFTCARD", "GIFTBATCHREFNO", ""), "1");
       }},
  };
  return cases;
}

class SettingsWritersTest : public SettingsTest {
 protected:
  void TearDown() override {
    SetSettingsWriteHoldForTesting(nullptr);
    SettingsTest::TearDown();
  }

  void Begin(const TWriterCase& c) {
    const std::string types = c.commTypes;
    const std::string primary = types.substr(0, types.find(' '));
    const std::string secondary = types.substr(types.find(' ') + 1);
    root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=" + primary + "\r\nCOMMTYPESECONDARY=" + secondary +
                                      "\r\n[IP DETAILS]\r\nIPTYPE=IPSSL\r\nIPSSLADDRESS_PRIMARY=one.example\r\n"
                                      "IPSSLADDRESS_SECONDARY=two.example\r\n[PHONE NUMBERS]\r\nCCAUTHPRIMARY=1111\r\n"
                                      "[SETTLEMENT]\r\nREVIEWTIME=1:00\r\nOFFLINEPROCESSING=0\r\n");
    WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=\"Before\"\r\n[GENERAL]\r\nREQUIRECVV2=0\r\n");
    WriteInstalled("QorlnSrv.ini", "[SETUP]\r\nCHECKVERTYPE=0\r\n[GIFTCARD]\r\nGIFTBATCHNO=3\r\nGIFTBATCHREFNO=10\r\n");
  }

  void ExpectAll(const TWriterCase& c, const std::string& how) {
    SCOPED_TRACE(std::string(c.writer) + ": " + how);
    const TVSKKDRini now(false);
    EXPECT_EQ(now.StoreName, "Owner's Store");
    EXPECT_TRUE(now.RequireCVV2);
    EXPECT_EQ(now.CCAuthPrimary, "5550100");
    EXPECT_EQ(now.ReviewTime, std::chrono::hours(3));
    const TMemIniFile server(TMonitorSetup::FileName());
    EXPECT_EQ(server.ReadString("SETUP", "CHECKVERTYPE", ""), "3");
    c.expect(TMemIniFile(MapPath(TwlIniPath)), server);
  }

  // Runs `holder`, and while it holds the lock of its first write, `other`
  // on a thread of its own (which waits for the lock).
  static void WhileHeld(const std::function<void()>& holder, const std::function<void()>& other) {
    std::atomic<bool> held{false};
    std::thread thread;
    SetSettingsWriteHoldForTesting([&](const std::string&) {
      if (held.exchange(true)) return;
      thread = std::thread(other);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    holder();
    SetSettingsWriteHoldForTesting(nullptr);
    if (thread.joinable()) thread.join();
  }
};

TEST_F(SettingsWritersTest, EveryWriterAndTheOwnersSaveBothStandInEveryOrder) {
  const std::uint64_t unlisted = UnlistedSettingsChanges();
  for (const TWriterCase& c : Cases()) {
    bool inInventory = false;
    for (const TSettingsWriter& row : SettingsWriters()) inInventory = inInventory || std::string(row.writer) == c.writer;
    EXPECT_TRUE(inInventory) << c.writer;

    Begin(c);
    {  // The owner's dialog open across the server's change.
      const auto owner = OwnerReads();
      c.read()();
      owner();
    }
    ExpectAll(c, "the server writes while the owner's copy is open");

    Begin(c);
    {  // The server's copy (or decision) read before the owner saves.
      const auto server = c.read();
      OwnerReads()();
      server();
    }
    ExpectAll(c, "the owner saves between the server's read and write");

    Begin(c);
    WhileHeld([&] { c.read()(); }, [] { OwnerReads()(); });
    ExpectAll(c, "the server holds the lock while the owner saves");

    Begin(c);
    WhileHeld([] { OwnerReads()(); }, [&] { c.read()(); });
    ExpectAll(c, "the owner holds the lock while the server writes");
  }
  EXPECT_EQ(UnlistedSettingsChanges(), unlisted) << "a writer changed a key the inventory does not list";
}

TEST_F(SettingsWritersTest, TwoCopiesOfTheSwitchBackSwitchOnce) {
  root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=MODEM\r\nCOMMTYPESECONDARY=IP\r\n");
  std::atomic<int> switched{0};
  std::thread timer([&] { switched += SwitchFirstProcessorBackToIP() ? 1 : 0; });
  std::thread runner([&] { switched += SwitchFirstProcessorBackToIP() ? 1 : 0; });
  timer.join();
  runner.join();
  EXPECT_EQ(switched, 1);
  const TVSKKDRini now(false);
  EXPECT_EQ(now.CommTypePrimary, "IP");
  EXPECT_EQ(now.CommTypeSecondary, "MODEM");
  // A fail-over after the switch-back is the file's state; a late copy of the
  // switch-back finds the link no longer on its back-up and leaves it.
  EXPECT_TRUE(FailOverFirstProcessorToModem());
  EXPECT_FALSE(FailOverFirstProcessorToModem());
}

TEST_F(SettingsWritersTest, AGiftCounterAdvancedDuringTheOwnersSaveIsNotPutBack) {
  WriteInstalled("QorlnSrv.ini", "[GIFTCARD]\r\nGIFTBATCHNO=3\r\nGIFTBATCHREFNO=10\r\n");
  TMonitorSetup terminalsCopy;  // read when the terminal's Setup opened
  terminalsCopy.CheckVerType = 3;
  for (int i = 0; i < 5; ++i) AdvanceSettingsCounter(TMonitorSetup::FileName(), "GIFTCARD", "GIFTBATCHREFNO", 1, 0, 1);
  terminalsCopy.Save();
  const TMonitorSetup now;
  EXPECT_EQ(now.GiftBatchRefNo, 15);
  EXPECT_EQ(now.GiftBatchNo, 3);
  EXPECT_EQ(now.CheckVerType, 3);
  // A counter given back goes no lower than 1.
  WriteInstalled("QorlnSrv.ini", "[GIFTCARD]\r\nGIFTBATCHREFNO=1\r\n");
  EXPECT_EQ(AdvanceSettingsCounter(TMonitorSetup::FileName(), "GIFTCARD", "GIFTBATCHREFNO", -1, 0, 1), 1);
}

}  // namespace
}  // namespace quorlen
