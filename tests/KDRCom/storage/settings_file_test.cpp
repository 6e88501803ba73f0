/*
 * Tests CIniFile, which reads and writes KdrCom's settings in TWL/DezOri.INI. One table runs
 * getters against small files to pin defaults, cut lengths and number and flag parsing. The other
 * tests cover what spans several objects: a getter must see what another object has just written,
 * and KdrCom and the server's settings model must leave each other's keys in place. A setter that
 * fails raises nothing, so the error log is the only trace of it.
 */
#include "KDRCom/storage/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

class SettingsFileTest : public testing::SettingsTest {
 protected:
  // The old file is always removed first, so a null text means that there is no settings file at
  // all, which differs from an empty one.
  void Write(const char* text) {
    ::unlink(root_.File("TWL/DezOri.INI").c_str());
    if (text != nullptr) root_.Write("TWL/DezOri.INI", text);
  }
};

using Getter = std::function<std::string(CIniFile&)>;
// Number and Flag wrap the typed getters into ones that return text, so that one table can hold
// every kind.
Getter Number(std::int32_t (CIniFile::*getter)()) {
  return [getter](CIniFile& ini) { return std::to_string((ini.*getter)()); };
}
Getter Flag(bool (CIniFile::*getter)()) {
  return [getter](CIniFile& ini) { return (ini.*getter)() ? "on" : "off"; };
}

TEST_F(SettingsFileTest, EveryKeyReadsItsDefaultItsWidthAndItsKind) {
  struct Case {
    const char* file;  // nullptr: no settings file
    Getter get;
    const char* expected;
  };
  // A missing key and an empty one differ: without PORT the port is 1, with PORT= it is 0. Numbers
  // are cut as text before they are converted, so 14400 becomes 1440, and they are read up to the
  // first other character: 90s is 90 and x3 is 0. The secondary modem speed comes from
  // PRIMARYMODEMSPEED. YESS stays off, so a flag is compared whole, not by its first three
  // letters.
  const Case cases[] = {
      {nullptr, &CIniFile::GetBankId, "000"},
      {nullptr, &CIniFile::GetMerchantId, "000"},
      {nullptr, &CIniFile::GetCCPrimaryAuthPhNo, "000"},
      {nullptr, &CIniFile::GetCCSecAuthPhNo, "000"},
      {nullptr, &CIniFile::GetSysInfo, "TARNWELL"},
      {nullptr, &CIniFile::GetUserParam1, ""},
      {nullptr, &CIniFile::GetCommTypePrimary, ""},
      {nullptr, &CIniFile::GetLineName, ""},
      {nullptr, Number(&CIniFile::GetPortNumber), "1"},
      {nullptr, Number(&CIniFile::GetPrimModemSpeed), "1200"},
      {nullptr, Number(&CIniFile::GetSecModemSpeed), "1200"},
      {nullptr, Number(&CIniFile::GetHoldLineTime), "20"},
      {nullptr, Number(&CIniFile::GetMaxDialAttempts), "2"},
      {nullptr, Flag(&CIniFile::ShouldLog), "off"},
      {nullptr, Flag(&CIniFile::ShouldLogLowLevel), "off"},
      // Each key counts only as many characters as KdrCom reads of it.
      {"[MERCHANT DETAILS]\r\nBANKID=2135001\r\nMERCHANTID=1234567890123456\r\n", &CIniFile::GetBankId, "213500"},
      {"[MERCHANT DETAILS]\r\nMERCHANTID=1234567890123456\r\n", &CIniFile::GetMerchantId, "123456789012345"},
      {"[PHONE NUMBERS]\r\nCCAUTHSECONDARY=1-800-555-0100,,,,,,9\r\n", &CIniFile::GetCCSecAuthPhNo,
       "1-800-555-0100,,,,,"},
      {"[APPLICATION DETAILS]\r\nSYSINFO=TARNWELL01\r\n", &CIniFile::GetSysInfo, "TARNWELL0"},
      {"[MODEM SETTINGS]\r\nPRIMARYMODEMSPEED=14400\r\n", Number(&CIniFile::GetPrimModemSpeed), "1440"},
      {"[MODEM SETTINGS]\r\nPRIMARYMODEMSPEED=9600\r\n", Number(&CIniFile::GetSecModemSpeed), "9600"},
      {"[MODEM SETTINGS]\r\nPORT=12\r\n", Number(&CIniFile::GetPortNumber), "1"},
      {"[MODEM SETTINGS]\r\nPORT=\r\n", Number(&CIniFile::GetPortNumber), "0"},
      {"[MODEM SETTINGS]\r\nDIALATTEMPTS=x3\r\n", Number(&CIniFile::GetMaxDialAttempts), "0"},
      {"[MODEM SETTINGS]\r\nHOLDLINETIME=90s\r\n", Number(&CIniFile::GetHoldLineTime), "90"},
      {"[MODEM SETTINGS]\r\nLINE=Modem on ttyS0\r\n", &CIniFile::GetLineName, "Modem on ttyS0"},
      // The connection types are cut to 10 and upper-cased.
      {"[COMM TYPE]\r\nCOMMTYPEPRIMARY=ip\r\n", &CIniFile::GetCommTypePrimary, "IP"},
      {"[COMM TYPE]\r\nCOMMTYPESECONDARY=modem with backup\r\n", &CIniFile::GetCommTypeSecondary, "MODEM WITH"},
      // Flags are on only for YES, in any case.
      {"[LOGFILE]\r\nLOG=yes\r\n", Flag(&CIniFile::ShouldLog), "on"},
      {"[LOGFILE]\r\nLOG=YES\r\n", Flag(&CIniFile::ShouldLog), "on"},
      {"[LOGFILE]\r\nLOG=Y\r\n", Flag(&CIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOG=TRUE\r\n", Flag(&CIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOG=1\r\n", Flag(&CIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOG=YESS\r\n", Flag(&CIniFile::ShouldLog), "off"},
      {"[LOGFILE]\r\nLOWLEVELLOG=Yes\r\n", Flag(&CIniFile::ShouldLogLowLevel), "on"},
  };
  for (const Case& c : cases) {
    Write(c.file);
    CIniFile ini;
    EXPECT_EQ(c.get(ini), c.expected) << (c.file ? c.file : "<no file>");
  }
}

// The market type alone decides: M and E give the 6D form, R and the zero character the 6R form. A
// stored APPLICATIONID does not change the answer.
TEST_F(SettingsFileTest, ApplicationIdComesFromTheMarketType) {
  CIniFile ini;
  EXPECT_EQ(ini.GetApplicationId('M'), "6D******");
  EXPECT_EQ(ini.GetApplicationId('E'), "6D******");
  EXPECT_EQ(ini.GetApplicationId('R'), "6R******");
  EXPECT_EQ(ini.GetApplicationId('\0'), "6R******");
  // Written only, never read.
  ini.SetApplicationId("6X******");
  EXPECT_EQ(ini.GetApplicationId('M'), "6D******");
  EXPECT_NE(root_.Read("TWL/DezOri.INI").find("APPLICATIONID=6X******"), std::string::npos);
}

TEST_F(SettingsFileTest, ValueWrittenByOneObjectIsReadByTheNext) {
  CIniFile writer;
  CIniFile reader;
  // The reader looks before anything is written, so a value remembered from this first call would
  // show up below as a stale 000.
  EXPECT_EQ(reader.GetBankId(), "000");
  writer.SetBankId("213500");
  writer.SetPrimModemSpeed("2400");
  writer.SetLogFlag("YES");
  writer.SetCommTypePrimary("ip");
  // Every getter reads the file afresh.
  EXPECT_EQ(reader.GetBankId(), "213500");
  EXPECT_EQ(reader.GetPrimModemSpeed(), 2400);
  // Only the primary speed was set: both getters read the same key.
  EXPECT_EQ(reader.GetSecModemSpeed(), 2400);
  EXPECT_TRUE(reader.ShouldLog());
  EXPECT_EQ(reader.GetCommTypePrimary(), "IP");
  EXPECT_EQ(CIniFile().GetBankId(), "213500");
}

// The two sides write in turn, KdrCom, then the server, then KdrCom again. A side that rewrote the
// settings from only the keys it knows would lose the other's values at the next write.
TEST_F(SettingsFileTest, ServerSettingsModelAndKdrComKeepEachOthersKeys) {
  BeTheServer();
  CIniFile kdrcom;
  kdrcom.SetBankId("213500");
  kdrcom.SetUserParam1("kept by the server");
  {
    TVSKKDRini server;
    server.UseLocalModem = true;
    server.IPAddress = "198.51.100.7";
    server.Save();
  }
  EXPECT_EQ(kdrcom.GetBankId(), "213500");
  EXPECT_EQ(kdrcom.GetUserParam1(), "kept by the server");
  kdrcom.SetUserParam2("written after the server");
  // Read into a new object after KdrCom's last write, so the address comes from storage and not
  // from the object that saved it.
  const TVSKKDRini again;
  EXPECT_EQ(again.IPAddress, "198.51.100.7");
  EXPECT_EQ(kdrcom.GetUserParam1(), "kept by the server");
  EXPECT_EQ(kdrcom.GetUserParam2(), "written after the server");
}

TEST_F(SettingsFileTest, FailedWriteIsLoggedNotRaised) {
  // The error log lives in this folder, so it must exist for the failure to be recorded.
  ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
  Write("[MERCHANT DETAILS]\r\nBANKID=213500\r\n");
  CIniFile ini;
  EXPECT_EQ(ini.GetBankId(), "213500");
  // A folder where the settings file should be: nothing can be read or written.
  Write(nullptr);
  // Write(nullptr) has just removed the file, which frees its name for the folder. A folder under
  // that name makes opening the file fail, whatever rights the test runs with.
  ASSERT_TRUE(ForceDirectories(root_.File("TWL/DezOri.INI")));
  ini.SetBankId("095000");
  const std::string log = root_.Read("TWL/kdrcom_errors.log");
  EXPECT_NE(log.find("Error in CIniFile::SetBankId: "), std::string::npos) << log;
}

}  // namespace
}  // namespace quorlen
