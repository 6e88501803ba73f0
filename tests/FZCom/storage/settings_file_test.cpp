/*
 * Checks the object that reads and writes the settings in FZ/FZCOM.INI under a temporary root:
 * defaults, widths, conversions and failed writes. The file is the one state that matters, because
 * getters read it afresh and setters write straight to it, so a change made through one object is
 * seen through another. Small adapters turn text, number and flag getters into functions that give
 * a string, which lets one table cover the three kinds.
 */
#include "FZCom/storage/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "common/base/qv_exception.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class FZSettingsFileTest : public testing::TempRootTest {
 protected:
  // A null text leaves no settings file at all. The result of unlink is not looked at, since the
  // file may not exist yet.
  void Write(const char* text) {
    ::unlink(root_.File("FZ/FZCOM.INI").c_str());
    if (text != nullptr) root_.Write("FZ/FZCOM.INI", text);
  }
};

using Getter = std::function<std::string(const CFZIniFile&)>;
// Turns a getter into a function of the settings object, so that getters of different types fit
// one table column. The closure holds the member pointer alone; the object is given at the call.
Getter Text(std::string (CFZIniFile::*getter)() const) {
  return [getter](const CFZIniFile& ini) { return (ini.*getter)(); };
}
Getter Number(std::int32_t (CFZIniFile::*getter)() const) {
  return [getter](const CFZIniFile& ini) { return std::to_string((ini.*getter)()); };
}
Getter Flag(bool (CFZIniFile::*getter)() const) {
  return [getter](const CFZIniFile& ini) { return (ini.*getter)() ? "on" : "off"; };
}

TEST_F(FZSettingsFileTest, EveryKeyReadsItsDefaultItsWidthAndItsKind) {
  struct Case {
    const char* file;  // nullptr: no settings file
    Getter get;
    const char* expected;
  };
  // A default stands in for a missing key, not for a bad value: PORT defaults to 1, but PORT=x
  // gives 0, and an empty LOG= turns the log off although it is on without the key. The width is
  // applied before the conversion, so PORT=12 is read as 1.
  const Case cases[] = {
      {nullptr, Text(&CFZIniFile::GetClientId), "000"},
      {nullptr, Text(&CFZIniFile::GetStoreNumber), "000"},
      {nullptr, Number(&CFZIniFile::GetPortNumber), "1"},
      {nullptr, Number(&CFZIniFile::GetPrimModemSpeed), "2400"},
      {nullptr, Number(&CFZIniFile::GetSecModemSpeed), "2400"},
      {nullptr, Number(&CFZIniFile::GetHoldLineTime), "0"},
      {nullptr, Number(&CFZIniFile::GetMaxDialAttempts), "2"},
      {nullptr, Text(&CFZIniFile::GetLineName), ""},
      {nullptr, Text(&CFZIniFile::GetCCPrimaryAuthPhNo), "000"},
      {nullptr, Text(&CFZIniFile::GetCCSecAuthPhNo), "000"},
      {nullptr, Flag(&CFZIniFile::ShouldLog), "on"},
      {nullptr, Flag(&CFZIniFile::ShouldLogLowLevel), "off"},
      {nullptr, Text(&CFZIniFile::GetUserParam1), ""},
      {nullptr, Text(&CFZIniFile::GetUserParam3), ""},
      // A file without the key gives the default too.
      {"[MODEM SETTINGS]\r\nPORT=3\r\n", Number(&CFZIniFile::GetHoldLineTime), "0"},
      {"[MODEM SETTINGS]\r\nHOLDLINETIME=45\r\n", Number(&CFZIniFile::GetHoldLineTime), "45"},
      // Each key counts only as many characters as FennickCom reads of it.
      {"[MERCHANT DETAILS]\r\nCLIENTID=123456789012345\r\n", Text(&CFZIniFile::GetClientId), "123456789012"},
      {"[MERCHANT DETAILS]\r\nSTORENUMBER=12345678901\r\n", Text(&CFZIniFile::GetStoreNumber), "1234567890"},
      {"[MODEM SETTINGS]\r\nPORT=12\r\n", Number(&CFZIniFile::GetPortNumber), "1"},
      {"[MODEM SETTINGS]\r\nPORT=x\r\n", Number(&CFZIniFile::GetPortNumber), "0"},
      {"[MODEM SETTINGS]\r\nPRIMARYMODEMSPEED=14400\r\n", Number(&CFZIniFile::GetPrimModemSpeed), "1440"},
      {"[MODEM SETTINGS]\r\nPRIMARYMODEMSPEED=9600\r\n", Number(&CFZIniFile::GetSecModemSpeed), "9600"},
      {"[MODEM SETTINGS]\r\nHOLDLINETIME=90s\r\n", Number(&CFZIniFile::GetHoldLineTime), "90"},
      {"[MODEM SETTINGS]\r\nDIALATTEMPTS=12345\r\n", Number(&CFZIniFile::GetMaxDialAttempts), "1234"},
      {"[MODEM SETTINGS]\r\nLINE=Modem on ttyS1\r\n", Text(&CFZIniFile::GetLineName), "Modem on ttyS1"},
      {"[PHONE NUMBERS]\r\nCCAUTHPRIMARY=1-800-555-0100,,,,,,9\r\n", Text(&CFZIniFile::GetCCPrimaryAuthPhNo),
       "1-800-555-0100,,,,,"},
      {"[USER DEFINED PARAMS]\r\nPARAMETER2=kept\r\n", Text(&CFZIniFile::GetUserParam2), "kept"},
      // The exchange log is on only for YES exactly; the low-level log for YES in any case.
      {"[LOGFILE]\r\nLOG=YES\r\n", Flag(&CFZIniFile::ShouldLog), "on"},
      {"[LOGFILE]\r\nLOG=yes\r\n", Flag(&CFZIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOG=Yes\r\n", Flag(&CFZIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOG=NO\r\n", Flag(&CFZIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOG=\r\n", Flag(&CFZIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOWLEVELLOG=yes\r\n", Flag(&CFZIniFile::ShouldLogLowLevel), "on"},
      {"[LOGFILE]\r\nLOWLEVELLOG=Y\r\n", Flag(&CFZIniFile::ShouldLogLowLevel), "off"},
  };
  for (const Case& c : cases) {
    // Replaces the file for each row, so nothing is left over from the row before.
    Write(c.file);
    const CFZIniFile ini;
    EXPECT_EQ(c.get(ini), c.expected) << (c.file ? c.file : "<no file>");
  }
}

TEST_F(FZSettingsFileTest, ValueWrittenIsReadAtTheNextReadAndOtherKeysStay) {
  Write("[LOGFILE]\r\nLOG=YES\r\n[SERVER ONLY]\r\nWEBCLIENTID=77\r\n");
  // A shared object reads and a separate one writes, so a value has to pass between them through
  // the file.
  const CFZIniFile& reader = FZIniFile();
  const CFZIniFile writer;
  // Read once before the write, so a value kept in memory from here would show up as 000 further
  // down.
  EXPECT_EQ(reader.GetClientId(), "000");
  writer.SetClientId("123456");
  writer.SetStoreNumber("42");
  writer.SetPrimModemSpeed("9600");
  writer.SetMaxDialAttempts("3");
  writer.SetLineName("Gift modem");
  writer.SetCCPrimaryAuthPhNo("5550100");
  writer.SetCCSecAuthPhNo("5550101");
  writer.SetLogFlag("NO");
  writer.SetPortNumber("2");
  writer.SetHoldLineTime("30");
  writer.SetUserParam1("p1");
  // Every getter reads the file afresh.
  EXPECT_EQ(reader.GetClientId(), "123456");
  EXPECT_EQ(reader.GetStoreNumber(), "42");
  EXPECT_EQ(reader.GetPrimModemSpeed(), 9600);
  // No setter for the second speed was called: both getters read the PRIMARYMODEMSPEED key.
  EXPECT_EQ(reader.GetSecModemSpeed(), 9600);
  EXPECT_EQ(reader.GetMaxDialAttempts(), 3);
  EXPECT_EQ(reader.GetLineName(), "Gift modem");
  EXPECT_EQ(reader.GetCCPrimaryAuthPhNo(), "5550100");
  EXPECT_EQ(reader.GetCCSecAuthPhNo(), "5550101");
  EXPECT_FALSE(reader.ShouldLog());
  EXPECT_EQ(reader.GetPortNumber(), 2);
  EXPECT_EQ(reader.GetHoldLineTime(), 30);
  EXPECT_EQ(reader.GetUserParam1(), "p1");
  // The server's keys in the same file are kept.
  EXPECT_NE(root_.Read("FZ/FZCOM.INI").find("WEBCLIENTID=77"), std::string::npos);
}

TEST_F(FZSettingsFileTest, WriteThatCannotReachTheFileRaises) {
  // A folder where the settings file should be.
  ASSERT_TRUE(ForceDirectories(root_.File("FZ/FZCOM.INI")));
  const CFZIniFile ini;
  // Setters report failure by an exception and not by a result, so a caller that stores settings
  // has to be ready for it; the getter on the same path falls back to its default without raising.
  EXPECT_THROW(ini.SetClientId("123"), EQuorlenError);
  EXPECT_EQ(ini.GetClientId(), "000");
}

}  // namespace
}  // namespace quorlen
