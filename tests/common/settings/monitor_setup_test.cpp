/*
 * Checks TMonitorSetup, whose state comes from three places: QorlnSrv.ini, the Run key of the
 * registry and the program's arguments. The constructor reads all three, so a test prepares them
 * first and builds a new object to see the effect. Save writes the ini file and brings the Run key
 * into line with AutoStart. Some keys are read but left to whoever edits the file, and unknown
 * keys survive a save. Because a save writes back only what the object changed, a long-lived
 * object does not undo newer values.
 */
#include "common/settings/monitor_setup.h"

#include <gtest/gtest.h>

#include "common/base/qv_exception.h"
#include "platform/ini_file.h"
#include "platform/registry_store.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using std::chrono::hours;
using testing::SettingsTest;

class MonitorSetupTest : public SettingsTest {
 protected:
  TMemIniFile OnDisk() const { return TMemIniFile(root_.File("Quorlen/QorlnSrv.ini")); }

  // Opens the Run key, creating it when absent, so the tests also work on an empty registry. Each
  // call makes a new key object, which the caller owns.
  std::unique_ptr<TRegistryKey> RunKey() {
    bool created = false;
    int error = 0;
    return TRegistryKey::Create(TRegistryRoot::LocalMachine, kRunKeyPath, reg_access::AllAccess,
                                "", created, error);
  }
  std::vector<std::pair<std::string, std::string>> RunValues() {
    std::vector<std::pair<std::string, std::string>> values;
    RunKey()->EnumValues(values);
    return values;
  }
};

// A file that is there but cannot be read is an error, never the defaults
// that a later save would write over it.
TEST_F(MonitorSetupTest, AnUnreadableFileRaisesWithItsName) {
  const std::string path = root_.File("Quorlen/QorlnSrv.ini");
  // A folder under the file's own name exists but cannot be read as a file, which sets this case
  // apart from a missing file.
  ASSERT_TRUE(ForceDirectories(path));
  try {
    TMonitorSetup s;
    // Reached only when the constructor did not throw.
    FAIL() << "no error";
  } catch (const EQuorlenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". Is a directory");
  }
}

TEST_F(MonitorSetupTest, MissingFileGivesTheDefaultsAndSaveCreatesIt) {
  TMonitorSetup s;
  EXPECT_EQ(s.RunValueName, "ORVMonitor");
  EXPECT_EQ(s.TransactionDir, "");
  EXPECT_FALSE(s.AcceptDuplicates);
  EXPECT_TRUE(s.PCCCompatibility);
  EXPECT_EQ(s.NEMBLocationID, "0-0-0");
  EXPECT_EQ(s.CCAnswerFileFormat, 1);
  EXPECT_TRUE(s.ParseRegisterFromReceiptField);
  EXPECT_TRUE(s.MultiMerchantQVStandaloneClients);
  EXPECT_EQ(s.IPPort, "26");
  EXPECT_EQ(s.DetailLevel, 0);
  EXPECT_EQ(s.MaxHoldLineTime, 5);
  EXPECT_EQ(s.DefaultZip, "55555");
  EXPECT_EQ(s.MaxChargeValue, 999999999);
  EXPECT_EQ(s.DefaultTrack, 1);
  EXPECT_EQ(s.GiftBatchNo, 1);
  EXPECT_EQ(s.GiftBatchRefNo, 0);
  EXPECT_EQ(s.MultiMerchantCount, 0);
  EXPECT_EQ(s.StartTime, hours(11));
  for (bool day : s.ReportDays) EXPECT_TRUE(day);
  EXPECT_FALSE(s.AutoStart);
  EXPECT_FALSE(s.Training);

  s.Save();
  const TMemIniFile file = OnDisk();
  for (const char* key : {"TRANSACTIONDIR", "NEMBLOCATIONID", "IPPORT", "PARSEREGISTERFROMRECEIPTFIELD"}) {
    EXPECT_TRUE(file.ValueExists("SETUP", key)) << key;
  }
  EXPECT_EQ(file.ReadString("GIFTCARD", "GIFTBATCHNO", ""), "1");
  EXPECT_EQ(file.ReadString("SCHEDULEDREPORTING", "STARTTIME", ""), "11:00:00");
  EXPECT_EQ(file.ReadString("SCHEDULEDREPORTING", "SUN", ""), "1");
  // Set only by editing the file.
  EXPECT_FALSE(file.ValueExists("SETUP", "MULTIMERCHANTQVSTANDALONECLIENTS"));
  EXPECT_FALSE(file.ValueExists("ADVANCEDHOLDLINE", "MAXHOLDLINETIME"));
  EXPECT_FALSE(file.ValueExists("DEFAULT", "DEFAULTTRACK"));
}

TEST_F(MonitorSetupTest, ClampsAndKeysThatSaveLeavesAlone) {
  struct Case {
    const char* maxHoldLineTime;
    int maxHoldLine;
    const char* defaultTrack;
    int track;
  };
  // A hold time above 5 is cut to 5, so 9 gives 5, but there is no lower limit and -3 stays. Text
  // that is no number gives the default of 5. For the track, 1 stays 1 and the other values tried,
  // 0 and 3 among them, become 2.
  const Case cases[] = {{"9", 5, "0", 2}, {"-3", -3, "3", 2}, {"5", 5, "1", 1}, {"x", 5, "2", 2}};
  for (const Case& c : cases) {
    WriteInstalled("QorlnSrv.ini", std::string("[ADVANCEDHOLDLINE]\r\nMAXHOLDLINETIME=") +
                                       c.maxHoldLineTime + "\r\n[DEFAULT]\r\nDEFAULTTRACK=" +
                                       c.defaultTrack + "\r\n");
    TMonitorSetup s;
    EXPECT_EQ(s.MaxHoldLineTime, c.maxHoldLine) << c.maxHoldLineTime;
    EXPECT_EQ(s.DefaultTrack, c.track) << c.defaultTrack;
    s.Save();
    // The file keeps its own text, not the member.
    EXPECT_EQ(OnDisk().ReadString("ADVANCEDHOLDLINE", "MAXHOLDLINETIME", ""), c.maxHoldLineTime);
    EXPECT_EQ(OnDisk().ReadString("DEFAULT", "DEFAULTTRACK", ""), c.defaultTrack);
  }
}

TEST_F(MonitorSetupTest, RoundTripKeepsUnknownKeys) {
  // A start time that cannot be parsed falls back to the default of 11:00 and does not stop the
  // load.
  WriteInstalled("QorlnSrv.ini",
                 "[SETUP]\r\nIPPORT=2600\r\nOWN=1\r\n[SCHEDULEDREPORTING]\r\nSTARTTIME=not a time\r\n"
                 "[EXTRA]\r\nA=b\r\n");
  {
    TMonitorSetup s;
    EXPECT_EQ(s.IPPort, "2600");
    EXPECT_EQ(s.StartTime, hours(11));
    s.StartTime = hours(6);
    // Only the last of the days is switched off; the check of day 0 below shows that the others
    // are not dragged along.
    s.ReportDays[6] = false;
    s.DetailLevel = 1;
    s.AVSCVV2Support = 2;
    s.Save();
  }
  const TMemIniFile file = OnDisk();
  EXPECT_EQ(file.ReadString("SETUP", "OWN", ""), "1");
  EXPECT_EQ(file.ReadString("EXTRA", "A", ""), "b");
  const TMonitorSetup again;
  EXPECT_EQ(again.StartTime, hours(6));
  EXPECT_FALSE(again.ReportDays[6]);
  EXPECT_TRUE(again.ReportDays[0]);
  EXPECT_EQ(again.DetailLevel, 1);
  EXPECT_EQ(again.AVSCVV2Support, 2);
}

TEST_F(MonitorSetupTest, MultiMerchantEntries) {
  // The count rules, not the keys present: entries 3 and 4 are in the file but lie beyond the
  // count of 2. They are not loaded, and the save removes their keys.
  WriteInstalled("QorlnSrv.ini",
                 "[MULTIMERCHANT]\r\nMULTIMERCHANTCOUNT=2\r\n"
                 "REQUESTFILENAME1=a\r\nTYPE1=t1\r\nMERCHANTID1=m1\r\n"
                 "REQUESTFILENAME2=b\r\nTYPE2=t2\r\nMERCHANTID2=m2\r\n"
                 "REQUESTFILENAME3=c\r\nTYPE3=t3\r\nMERCHANTID3=m3\r\n"
                 "REQUESTFILENAME4=d\r\nTYPE4=t4\r\nMERCHANTID4=m4\r\n");
  TMonitorSetup s;
  EXPECT_EQ(s.GetMultiMerchantID(0), "m1");
  // Index 1 is the entry with suffix 2, as the array starts at 0 and the keys at 1.
  EXPECT_EQ(s.MultiMerchant[1].Type, "t2");
  EXPECT_EQ(s.MultiMerchant[2].MerchantID, "");
  s.Save();
  const TMemIniFile file = OnDisk();
  EXPECT_EQ(file.ReadString("MULTIMERCHANT", "MERCHANTID2", ""), "m2");
  for (const char* key : {"REQUESTFILENAME3", "TYPE3", "MERCHANTID3", "MERCHANTID4"}) {
    EXPECT_FALSE(file.ValueExists("MULTIMERCHANT", key)) << key;
  }

  // The object holds five entries.
  WriteInstalled("QorlnSrv.ini", "[MULTIMERCHANT]\r\nMULTIMERCHANTCOUNT=9\r\nMERCHANTID5=m5\r\n");
  const TMonitorSetup many;
  EXPECT_EQ(many.MultiMerchantCount, 5);
  EXPECT_EQ(many.GetMultiMerchantID(4), "m5");
}

TEST_F(MonitorSetupTest, TrainingSwitchIsAWholeArgumentInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool training;
  };
  const Case cases[] = {
      {{"/opt/QorlnSrv", "/t"}, true},
      {{"/opt/QorlnSrv", "/S", "/T"}, true},
      {{"/T"}, true},  // the program path itself is tested too
      {{"/opt/QorlnSrv", "/TX"}, false},
      {{"/opt/QorlnSrv", "X/T"}, false},
      {{"/opt/QorlnSrv"}, false},
  };
  for (const Case& c : cases) {
    SetProgramArguments(c.arguments);
    // The switch is looked for when an object is built, so each case needs a new one after its
    // arguments are set.
    EXPECT_EQ(TMonitorSetup().Training, c.training) << c.arguments.back();
  }
}

TEST_F(MonitorSetupTest, AutoStartValue) {
  const std::string path = TMonitorSetup::ServerProgramPath();
  // Three values to tell apart: another program's, one with the server's path under a different
  // name, and one with the right name in another case but unrelated data.
  RunKey()->SetValue("Other", "/usr/bin/other");
  RunKey()->SetValue("OldName", path);
  RunKey()->SetValue("orvmonitor", "anything");
  EXPECT_TRUE(TMonitorSetup().AutoStart);  // by name, in any case, whatever its data

  TMonitorSetup s;
  s.AutoStart = true;
  // Switching on has to leave a single value with the server's path. OldName goes, and orvmonitor
  // gets the path as its data.
  s.Save();
  auto values = RunValues();
  int withPath = 0;
  for (const auto& [name, data] : values) {
    if (data == path) {
      ++withPath;
      EXPECT_STRCASEEQ(name.c_str(), "ORVMonitor");  // an existing value keeps its spelling
    }
  }
  EXPECT_EQ(withPath, 1);

  s.AutoStart = false;
  s.Save();
  // Switching off removes the value whether it is recognised by its path or by its name.
  for (const auto& [name, data] : RunValues()) {
    EXPECT_NE(data, path);
    EXPECT_STRCASENE(name.c_str(), "ORVMonitor");
  }
  EXPECT_FALSE(TMonitorSetup().AutoStart);
  std::string other;
  // A result of 0 means the value was found, so the other program's entry outlived both saves.
  EXPECT_EQ(RunKey()->QueryValue("Other", other), 0);
}

TEST_F(MonitorSetupTest, AutoStartOnAFreshMachine) {
  TMonitorSetup s;
  // The object must start from off, so that the save sees a real change to on.
  ASSERT_FALSE(s.AutoStart);
  s.AutoStart = true;
  s.Save();
  EXPECT_TRUE(TMonitorSetup().AutoStart);
  std::string data;
  EXPECT_EQ(RunKey()->QueryValue("ORVMonitor", data), 0);
  EXPECT_EQ(data, TMonitorSetup::ServerProgramPath());
}

TEST_F(MonitorSetupTest, AStaleObjectLeavesTheNewerCountersInTheFile) {
  TMonitorSetup stale;  // long-lived, loaded before the counters advance
  {
    TMonitorSetup counter;
    counter.GiftBatchRefNo = 7;
    counter.GiftBatchNo = 3;
    counter.Save();
  }
  // The stale object still holds the counters it loaded, 0 and 1. Only the port was changed in it,
  // so only the port may reach the file; writing the counters too would put 7 and 3 back.
  stale.IPPort = "27";
  stale.Save();
  TMonitorSetup now;
  EXPECT_EQ(now.GiftBatchRefNo, 7);
  EXPECT_EQ(now.GiftBatchNo, 3);
  EXPECT_EQ(now.IPPort, "27");

  // A counter the object itself changed is written.
  now.GiftBatchRefNo = 8;
  now.Save();
  EXPECT_EQ(TMonitorSetup().GiftBatchRefNo, 8);
}

}  // namespace
}  // namespace quorlen
