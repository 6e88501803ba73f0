/*
 * Checks how the two link programs' settings objects turn an INI file into typed rows, and how
 * folders and strings come from the registry. Most cases go through one table runner that puts a
 * file in place, builds a settings object and compares one row. The other tests change the
 * registry or save a changed object and read it back with a new one. Files and registry values are
 * set up before the object that should see them is built.
 */
#include "linkservers/support/server_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "platform/registry_store.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using TValue = TServerSettings::TValue;

// Each of these three helpers fills one field and leaves the others empty, 0 or false, so a row
// that also filled a field of another type would not match its expected value.
TValue Text(const char* text) { return {text, 0, false}; }
TValue Number(std::int32_t value) { return {"", value, false}; }
TValue Flag(bool on) { return {"", 0, on}; }

// The row is a plain int so that the same struct serves the row numbers of both settings classes.
struct Case {
  const char* file;  // the settings file's text; nullptr: no file
  int row;
  TValue expected;
};

// Works for a settings class that can be built without arguments and has Value(row). The file name
// is relative to the test's root and must be the one that class reads.
template <typename Settings>
void ExpectCases(const testing::TempRoot& root, const char* fileName, std::initializer_list<Case> cases) {
  // The file of the previous case is removed first, so a case with nullptr really runs without
  // one, wherever it stands in the list. The settings object is built after the file is written
  // and is new for each case, so nothing read earlier carries over.
  for (const Case& c : cases) {
    ::unlink(root.File(fileName).c_str());
    if (c.file != nullptr) root.Write(fileName, c.file);
    const Settings settings;
    EXPECT_EQ(settings.Value(c.row), c.expected) << (c.file ? c.file : "<no file>") << " row " << c.row;
  }
}

class ServerSettingsTest : public testing::TempRootTest {};

// Bad numbers do not all end alike: text without leading digits gives 0, while an empty value or
// one too large for 32 bits, such as 99999999999, gives the default 2. Both speed rows read the
// one key PRIMARYMODEMSPEED, so 9600 there shows up in both.
TEST_F(ServerSettingsTest, KdrComFileFollowsItsOwnReadingRules) {
  // One character over the limit of 255, so that exactly the last one is cut.
  const std::string longValue(256, 'p');
  // Kept in a named string because the case below holds only a pointer into it, which must stay
  // valid while the cases run.
  const std::string longFile = "[USER DEFINED PARAMS]\nPARAMETER1=" + longValue + "\n";
  ExpectCases<CSettings>(
      root_, "TWL/DezOri.INI",
      {
          // No file: every default.
          {nullptr, CSettings::BankID, Text("000")},
          {nullptr, CSettings::MerchantID, Text("000")},
          {nullptr, CSettings::CCAuthPrimary, Text("000")},
          {nullptr, CSettings::CCAuthSecondary, Text("000")},
          {nullptr, CSettings::SysInfo, Text("TARNWELL")},
          {nullptr, CSettings::CommTypePrimary, Text("")},
          {nullptr, CSettings::Line, Text("")},
          {nullptr, CSettings::Port, Number(1)},
          {nullptr, CSettings::PrimaryModemSpeed, Number(1200)},
          {nullptr, CSettings::SecondaryModemSpeed, Number(1200)},
          {nullptr, CSettings::HoldLineTime, Number(20)},
          {nullptr, CSettings::DialAttempts, Number(2)},
          {nullptr, CSettings::Log, Flag(false)},
          {nullptr, CSettings::LowLevelLog, Flag(false)},
          // Empty values give the defaults too.
          {"[MERCHANT DETAILS]\nBANKID=\n", CSettings::BankID, Text("000")},
          {"[APPLICATION DETAILS]\nSYSINFO=\n", CSettings::SysInfo, Text("TARNWELL")},
          {"[MODEM SETTINGS]\nDIALATTEMPTS=\n", CSettings::DialAttempts, Number(2)},
          {"[LOGFILE]\nLOG=\n", CSettings::Log, Flag(false)},
          // Numbers are what stands at the start of the text.
          {"[MODEM SETTINGS]\nDIALATTEMPTS=abc\n", CSettings::DialAttempts, Number(0)},
          {"[MODEM SETTINGS]\nDIALATTEMPTS= 3x\n", CSettings::DialAttempts, Number(3)},
          {"[MODEM SETTINGS]\nDIALATTEMPTS=-4\n", CSettings::DialAttempts, Number(-4)},
          {"[MODEM SETTINGS]\nDIALATTEMPTS=99999999999\n", CSettings::DialAttempts, Number(2)},
          {"[MODEM SETTINGS]\nPRIMARYMODEMSPEED=9600\n", CSettings::PrimaryModemSpeed, Number(9600)},
          {"[MODEM SETTINGS]\nPRIMARYMODEMSPEED=9600\n", CSettings::SecondaryModemSpeed, Number(9600)},
          {"[MODEM SETTINGS]\nHOLDLINETIME=45\n", CSettings::HoldLineTime, Number(45)},
          // Only the exact flag words are on.
          {"[LOGFILE]\nLOG=T\n", CSettings::Log, Flag(true)},
          {"[LOGFILE]\nLOG=Y\n", CSettings::Log, Flag(true)},
          {"[LOGFILE]\nLOG=1\n", CSettings::Log, Flag(true)},
          {"[LOGFILE]\nLOG=TRUE\n", CSettings::Log, Flag(true)},
          {"[LOGFILE]\nLOG=YES\n", CSettings::Log, Flag(true)},
          {"[LOGFILE]\nLOG=yes\n", CSettings::Log, Flag(false)},
          {"[LOGFILE]\nLOG=Yes\n", CSettings::Log, Flag(false)},
          {"[LOGFILE]\nLOG=true\n", CSettings::Log, Flag(false)},
          {"[LOGFILE]\nLOG=0\n", CSettings::Log, Flag(false)},
          {"[LOGFILE]\nLOG=N\n", CSettings::Log, Flag(false)},
          {"[LOGFILE]\nLOWLEVELLOG=YES\n", CSettings::LowLevelLog, Flag(true)},
          // Texts are cut to 255 characters; section and key names ignore case.
          {longFile.c_str(), CSettings::Parameter1, Text(longValue.substr(0, 255).c_str())},
          {"[comm type]\ncommtypeprimary=ip\n", CSettings::CommTypePrimary, Text("ip")},
      });
}

// The defaults differ from the other program's: both modem speeds are 2400 instead of 1200, and
// the line hold time is 0 instead of 20. The number and flag rules tried here give the same
// answers, and one speed key again serves both speed rows.
TEST_F(ServerSettingsTest, FennickComFileHasItsOwnKeysAndDefaults) {
  ExpectCases<CFZEnvironment>(root_, "FZ/FZCOM.INI",
                              {
                                  {nullptr, CFZEnvironment::ClientID, Text("000")},
                                  {nullptr, CFZEnvironment::StoreNumber, Text("000")},
                                  {nullptr, CFZEnvironment::CCAuthSecondary, Text("000")},
                                  {nullptr, CFZEnvironment::Parameter3, Text("")},
                                  {nullptr, CFZEnvironment::Port, Number(1)},
                                  {nullptr, CFZEnvironment::PrimaryModemSpeed, Number(2400)},
                                  {nullptr, CFZEnvironment::SecondaryModemSpeed, Number(2400)},
                                  {nullptr, CFZEnvironment::HoldLineTime, Number(0)},
                                  {nullptr, CFZEnvironment::DialAttempts, Number(2)},
                                  {nullptr, CFZEnvironment::Log, Flag(false)},
                                  {nullptr, CFZEnvironment::LowLevelLog, Flag(false)},
                                  {"[MERCHANT DETAILS]\nCLIENTID=\n", CFZEnvironment::ClientID, Text("000")},
                                  {"[MERCHANT DETAILS]\nCLIENTID=C12\n", CFZEnvironment::ClientID, Text("C12")},
                                  {"[MODEM SETTINGS]\nDIALATTEMPTS= 3x\n", CFZEnvironment::DialAttempts, Number(3)},
                                  {"[MODEM SETTINGS]\nPRIMARYMODEMSPEED=9600\n", CFZEnvironment::SecondaryModemSpeed,
                                   Number(9600)},
                                  {"[LOGFILE]\nLOG=YES\n", CFZEnvironment::Log, Flag(true)},
                                  {"[LOGFILE]\nLOG=yes\n", CFZEnvironment::Log, Flag(false)},
                                  {"[LOGFILE]\nLOWLEVELLOG=1\n", CFZEnvironment::LowLevelLog, Flag(true)},
                              });
}

TEST_F(ServerSettingsTest, FoldersFollowTheInstallationFolder) {
  {
    // With no registry value the installation folder is Quorlen under the root. The history and
    // log folders lie inside it, while the settings folder stands beside it.
    const CSettings settings;
    EXPECT_EQ(settings.InstallDir(), root_.File("Quorlen"));
    EXPECT_EQ(settings.HistoryDir(), root_.File("Quorlen/History"));
    EXPECT_EQ(settings.LogsDir(), root_.File("Quorlen/Logs"));
    EXPECT_EQ(settings.SettingsDir(), root_.File("TWL"));
    EXPECT_EQ(settings.SettingsFile(), root_.File("TWL/DezOri.INI"));
    EXPECT_EQ(CFZEnvironment().SettingsFile(), root_.File("FZ/FZCOM.INI"));
  }
  bool created = false;
  int error = 0;
  auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen", reg_access::AllAccess, "",
                                  created, error);
  ASSERT_TRUE(key);
  // The trailing backslash is there on purpose: the folder must come back without it, and the
  // paths built from it must not get a doubled separator.
  ASSERT_EQ(key->SetValue("INSTALLDIR", "C:\\Store\\Quorlen\\"), 0);
  // The file is found whatever the case of its name.
  root_.Write("twl/DEZORI.INI", "[MERCHANT DETAILS]\nBANKID=213500\n");
  // Built after the registry value is set. The history and log folders move with the installation
  // folder, but the settings file is still found in the TWL folder under the root.
  const CSettings settings;
  EXPECT_EQ(settings.InstallDir(), root_.File("Store/Quorlen"));
  EXPECT_EQ(settings.HistoryDir(), root_.File("Store/Quorlen/History"));
  EXPECT_EQ(settings.LogsDir(), root_.File("Store/Quorlen/Logs"));
  EXPECT_EQ(settings.Value(CSettings::BankID).Text, "213500");
}

TEST_F(ServerSettingsTest, SaveWritesEveryRowSoANewObjectReadsTheSame) {
  CSettings settings;
  settings.Value(CSettings::BankID).Text = "213500";
  settings.Value(CSettings::Parameter2).Text = "it's a user text";
  settings.Value(CSettings::Port).Integer = 3;
  settings.Value(CSettings::PrimaryModemSpeed).Integer = 2400;
  // Both speeds are saved under one key, so the two different values cannot both survive. The
  // secondary row comes later and its 9600 replaces the 2400.
  settings.Value(CSettings::SecondaryModemSpeed).Integer = 9600;
  settings.Value(CSettings::Log).Flag = true;
  settings.Save();

  // LOWLEVELLOG and SYSINFO were not set above, so finding them shows that defaults are written
  // out too. The flag has to be written in capitals, because LOG=yes would read back as off.
  const std::string text = root_.Read("TWL/DezOri.INI");
  EXPECT_NE(text.find("LOG=YES"), std::string::npos) << text;
  EXPECT_NE(text.find("LOWLEVELLOG=NO"), std::string::npos) << text;
  EXPECT_NE(text.find("SYSINFO=TARNWELL"), std::string::npos) << text;

  const CSettings again;
  // Walks the row numbers from BankID to LowLevelLog, so a row numbered outside that range would
  // not be compared here.
  for (int row = CSettings::BankID; row <= CSettings::LowLevelLog; ++row) {
    // The one speed key keeps the later row's value.
    if (row == CSettings::PrimaryModemSpeed) continue;
    EXPECT_EQ(again.Value(row), settings.Value(row)) << row;
  }
  EXPECT_EQ(again.Value(CSettings::PrimaryModemSpeed).Integer, 9600);
}

// The default stands in for a missing key, a missing value, an empty value and one that is too
// long, so a caller cannot tell these apart.
TEST_F(ServerSettingsTest, RegistryValuesReadThroughTheRegistryStandIn) {
  // The key is read as Software but created below as SOFTWARE, and INSTALLDIR is later read in
  // small letters, so key and value names must both match in any case.
  const auto read = [](const std::string& name) {
    return TServerSettings::ReadRegistryString(TRegistryRoot::LocalMachine, "Software\\Quorlen", name, "default");
  };
  // Read before the key exists; the same name gives the stored text once the value is set.
  EXPECT_EQ(read("INSTALLDIR"), "default");
  bool created = false;
  int error = 0;
  auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen", reg_access::AllAccess, "",
                                  created, error);
  ASSERT_TRUE(key);
  ASSERT_EQ(key->SetValue("INSTALLDIR", "D:\\Quorlen"), 0);
  ASSERT_EQ(key->SetValue("Empty", ""), 0);
  // The limit lies between these two values: 1023 characters come back whole, while 1024 give the
  // default. A registry text that is too long is dropped, not cut as the texts of the settings
  // file are.
  ASSERT_EQ(key->SetValue("Large", std::string(1024, 'x')), 0);
  ASSERT_EQ(key->SetValue("Largest", std::string(1023, 'x')), 0);
  EXPECT_EQ(read("installdir"), "D:\\Quorlen");
  EXPECT_EQ(read("Empty"), "default");
  EXPECT_EQ(read("Large"), "default");
  EXPECT_EQ(read("Largest"), std::string(1023, 'x'));
  EXPECT_EQ(read("Missing"), "default");
}

}  // namespace
}  // namespace quorlen
