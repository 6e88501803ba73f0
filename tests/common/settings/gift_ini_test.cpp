/*
 * Checks how TGiftIni loads and saves FZCOM.INI, by building a fresh object after a save or by
 * reading the file's text and keys directly. On a computer with its own modem the object owns the
 * file under FZ and writes its changes there. On a client it reads the copy in the transaction
 * folder and its Save leaves that copy as it was. The web password and session ID are encrypted
 * only in the file; the members hold plain text.
 */
#include "common/settings/gift_ini.h"

#include <gtest/gtest.h>

#include "common/base/qv_constants.h"
#include "platform/ini_file.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;

class GiftIniTest : public SettingsTest {
 protected:
  TMemIniFile OnDisk(const std::string& relative = "FZ/FZCOM.INI") const {
    return TMemIniFile(root_.File(relative));
  }
  // Makes this computer a client whose transaction folder is the given one. It must run before the
  // TGiftIni is built, because the constructor already loads from the chosen file.
  void BeAClientOf(const std::string& folder) {
    WriteInstalled("Quorlen.ini", "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" +
                                      root_.File(folder) + "\r\n");
  }
};

TEST_F(GiftIniTest, MissingFileGivesTheDefaults) {
  const TGiftIni s;
  // The name keeps its Windows form, while the tests reach the same file as FZ/FZCOM.INI under the
  // test root.
  EXPECT_EQ(s.FileName(), "C:\\FZ\\FZCOM.INI");
  EXPECT_EQ(s.CommTypePrimary, "MODEM");
  EXPECT_EQ(s.CommTypeSecondary, "MODEM");
  EXPECT_EQ(s.PrimaryModemSpeed, "2400");
  EXPECT_EQ(s.DialAttempts, "1");
  EXPECT_EQ(s.Log, "NO");
  EXPECT_EQ(s.PrimaryIPURL, GiftWebUrl);
  EXPECT_EQ(s.ClientID, "");
  EXPECT_EQ(s.WebPassword, "");
  EXPECT_EQ(s.CCAuthPrimary, "");
}

TEST_F(GiftIniTest, SwappedConnectionTypesReachTheNextObjectAndUnknownKeysSurvive) {
  root_.Write("FZ/FZCOM.INI", "[COMMTYPE]\r\nCOMMTYPEPRIMARY=IP\r\nCOMMTYPESECONDARY=MODEM\r\n"
                              "[FENNICKCOM]\r\nOWN=1\r\n");
  {
    TGiftIni s;
    // The file gave IP as primary and MODEM as secondary, so after the swap both keys have to be
    // written.
    std::swap(s.CommTypePrimary, s.CommTypeSecondary);
    s.Save();
  }
  const TGiftIni again;
  EXPECT_EQ(again.CommTypePrimary, "MODEM");
  EXPECT_EQ(again.CommTypeSecondary, "IP");
  EXPECT_EQ(OnDisk().ReadString("FENNICKCOM", "OWN", ""), "1");
}

TEST_F(GiftIniTest, WebSecretsAreStoredEncrypted) {
  {
    TGiftIni s;
    s.WebUserName = "clerk";
    s.WebPassword = "s3cret-pass";
    s.WebSessionID = "SESSION-1234";
    s.Save();
  }
  const std::string text = root_.Read("FZ/FZCOM.INI");
  EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
  EXPECT_EQ(text.find("SESSION-1234"), std::string::npos);
  // The user name is no secret here and stays readable in the file.
  EXPECT_NE(text.find("WEBUSERNAME=clerk"), std::string::npos);
  const TGiftIni again;
  EXPECT_EQ(again.WebPassword, "s3cret-pass");
  EXPECT_EQ(again.WebSessionID, "SESSION-1234");

  // A file written with plain values still loads.
  root_.Write("FZ/FZCOM.INI", "[MERCHANT DETAILS]\r\nWEBPASSWORD=plain\r\nWEBSESSIONID=abc\r\n");
  const TGiftIni plain;
  EXPECT_EQ(plain.WebPassword, "plain");
  EXPECT_EQ(plain.WebSessionID, "abc");
}

TEST_F(GiftIniTest, AClientReadsTheFolderCopyAndNeverChangesIt) {
  const std::string copy = "[COMMTYPE]\r\nCOMMTYPEPRIMARY=IP\r\n[MERCHANT DETAILS]\r\nCLIENTID=42\r\n";
  root_.Write("Share/FZCOM.INI", copy);
  BeAClientOf("Share");
  TGiftIni s;
  EXPECT_EQ(s.FileName(), root_.File("Share") + "\\FZCOM.INI");
  EXPECT_EQ(s.CommTypePrimary, "IP");
  EXPECT_EQ(s.ClientID, "42");
  s.CommTypePrimary = "MODEM";
  s.ClientID = "43";
  // Both members differ from the copy by now, so a save that wrote anything would show in the two
  // checks below.
  s.Save();
  const TMemIniFile file = OnDisk("Share/FZCOM.INI");
  EXPECT_EQ(file.ReadString("COMMTYPE", "COMMTYPEPRIMARY", ""), "IP");
  EXPECT_EQ(file.ReadString("MERCHANT DETAILS", "CLIENTID", ""), "42");
}

}  // namespace
}  // namespace quorlen
