/*
 * Checks the small functions that the settings code shares, mostly with tables of input and
 * expected result. The first group works on text alone and needs no files. The program arguments
 * and the program path are state of the whole process, so tests that replace them restore them at
 * the end. The last group uses the settings fixture, because those functions look up their answer
 * in ini files or read a merchant file of scrambled lines.
 */
#include "common/settings/settings_helpers.h"

#include <gtest/gtest.h>

#include "common/crypto/qv_encrypt.h"
#include "common/base/qv_exception.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::SettingsTest;

TEST(SettingsHelpersTest, GiftApprovalCodes) {
  struct Case {
    const char* code;
    bool approved;
  };
  // The match goes by the text and not by its number: 45 is approved, yet 00045 with the same
  // value is not. Empty text is not approved either.
  const Case cases[] = {{"45", true}, {"0", true}, {"0000", true}, {"0049", true},
                        {"0050", false}, {"", false}, {"00045", false}, {"44", false}};
  for (const Case& c : cases) EXPECT_EQ(IsGiftApprovalCode(c.code), c.approved) << c.code;
}

TEST(SettingsHelpersTest, CardNamesAndCodes) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {{"Unknown", "??"},      {"MasterCard", "MC"},       {"VISA", "V"},
                        {"visa", "??"},         {"American Express", "AM"}, {"AmericanExpress", "AM"},
                        {"Diners Club", "DN"},  {"Diners", "DN"},           {"Discover", "DS"},
                        {"JCB", "JC"},          {"Debit", "DB"},            {"", "??"}};
  for (const Case& c : cases) EXPECT_EQ(CardNameToCode(c.name), c.code) << c.name;
}

TEST(SettingsHelpersTest, TheProgramsFoldersAreNoSwitches) {
  SetProgramArguments({"/srv/reports/Quorlen", "/AMOUNT:1.00", "/x/y"});
  // Only the program path is cut to its base name; otherwise /srv or /reports in it could pass for
  // a switch. Later arguments stay whole, even /x/y, which looks like a path.
  EXPECT_EQ(SwitchScanArguments(), (std::vector<std::string>{"Quorlen", "/AMOUNT:1.00", "/x/y"}));
  SetProgramArguments({});
  EXPECT_TRUE(SwitchScanArguments().empty());
  ResetProgramArguments();
}

TEST(SettingsHelpersTest, SmallTextHelpers) {
  EXPECT_EQ(MarketTypeName("R"), "Retail");
  EXPECT_EQ(MarketTypeName("M"), "MOTO");
  EXPECT_EQ(MarketTypeName("E"), "ECommerce");
  // The code is case-sensitive, and one that is not recognised falls back to Retail. The reverse
  // function likewise gives R for an empty name.
  EXPECT_EQ(MarketTypeName("m"), "Retail");
  EXPECT_EQ(MarketTypeCode("ECommerce"), "E");
  EXPECT_EQ(MarketTypeCode("MOTO"), "M");
  EXPECT_EQ(MarketTypeCode(""), "R");

  // Type 9 is folded into 8, while its neighbours 8 and 10 stay as they are.
  EXPECT_EQ(NormalizeCheckVerType(9), 8);
  EXPECT_EQ(NormalizeCheckVerType(8), 8);
  EXPECT_EQ(NormalizeCheckVerType(10), 10);

  EXPECT_EQ(StringReplaceFirst("a-b-c", "-", "+"), "a+b-c");
  EXPECT_EQ(StringReplaceFirst("abc", "x", "+"), "abc");
  // An empty search text matches nothing, so the text comes back unchanged.
  EXPECT_EQ(StringReplaceFirst("abc", "", "+"), "abc");

  // Every backslash at the end goes, not just one: two are removed here, and a text of a lone
  // backslash becomes empty.
  EXPECT_EQ(RemoveTrailingBackslash("C:\\TWL\\\\"), "C:\\TWL");
  EXPECT_EQ(RemoveTrailingBackslash("\\"), "");
  EXPECT_EQ(RemoveTrailingBackslash(""), "");

  EXPECT_EQ(FirstWord("one two three four"), "one");
  EXPECT_EQ(SecondWord("one two three four"), "two");
  EXPECT_EQ(ThirdWord("one two three four"), "three");
  EXPECT_EQ(ThirdWord("one two"), "");
}

TEST(SettingsHelpersTest, LetterCodedField) {
  struct Case {
    const char* text;
    char letter;
    const char* value;
  };
  // The e field of a1e00f1 ends before the f and gives 00. The c field of c12345 stops after four
  // characters and gives 1234. The h field differs in taking a letter as its value. A letter that
  // is absent, or has nothing after it, gives empty text.
  const Case cases[] = {{"a1e00f1", 'e', "00"},  {"a1e00f1", 'i', ""},  {"xxb", 'b', ""},
                        {"b123", 'b', "123"},     {"c12345", 'c', "1234"}, {"a1e00", 'g', ""},
                        {"ha", 'h', "a"},         {"Ye00", 'Y', ""}};
  for (const Case& c : cases) EXPECT_EQ(LetterCodedField(c.text, c.letter), c.value) << c.text;
}

TEST(SettingsHelpersTest, NembLocationIds) {
  // An ID has exactly three parts joined by hyphens. Four digits in the last part pass and five do
  // not, and the two-part and four-part texts fail.
  EXPECT_TRUE(IsValidNEMBLocationID("12345-123456-1234"));
  EXPECT_FALSE(IsValidNEMBLocationID("12345-123456-12345"));
  EXPECT_FALSE(IsValidNEMBLocationID("12345-1234561234"));
  EXPECT_FALSE(IsValidNEMBLocationID("1-2-3-4"));
  EXPECT_TRUE(IsValidNEMBLocationID("0-0-0"));
}

TEST(SettingsHelpersTest, ServerProgramByBaseName) {
  struct Case {
    const char* path;
    bool server;
  };
  // The base name alone decides, in any case, with or without .exe and after either kind of slash.
  // A folder called QorlnSrv does not make KdrCom the server, and a longer name such as QorlnSrv2
  // does not match.
  const Case cases[] = {{"/opt/quorlen/QorlnSrv", true},     {"/opt/quorlen/qorlnsrv.exe", true},
                        {"C:\\Quorlen\\QORLNSRV.EXE", true},  {"/opt/quorlen/Quorlen", false},
                        {"/opt/QorlnSrv/KdrCom", false},      {"/opt/quorlen/QorlnSrv2", false}};
  for (const Case& c : cases) {
    SetRunningProgramPathForTesting(c.path);
    EXPECT_EQ(IsServerProgram(), c.server) << c.path;
  }
  // Ends the override, which would otherwise last beyond this test. The path is then still not
  // empty, but it is not the server's.
  SetRunningProgramPathForTesting("");
  EXPECT_FALSE(RunningProgramPath().empty());
  EXPECT_FALSE(IsServerProgram());
}

class SettingsHelpersFileTest : public SettingsTest {};

TEST_F(SettingsHelpersFileTest, ReceiptFieldSplit) {
  struct Case {
    const char* field;
    const char* registerNo;
    const char* receiptNo;
  };
  // The field is split at its first hyphen, so 1-2-3 gives register 1 and receipt 2-3. Without a
  // hyphen the whole field is the receipt number and the register is empty.
  const Case on[] = {{"12-3456", "12", "3456"}, {"3456", "", "3456"}, {"-3456", "", "3456"},
                     {"1-2-3", "1", "2-3"}};
  for (const Case& c : on) {
    EXPECT_EQ(ReceiptFieldRegister(c.field), c.registerNo) << c.field;
    EXPECT_EQ(ReceiptFieldReceiptNo(c.field), c.receiptNo) << c.field;
  }
  // The functions take only the field and find this setting in the file themselves, so the change
  // applies from the next call. With it off, the whole field is the receipt number, hyphen
  // included.
  WriteInstalled("QorlnSrv.ini", "[SETUP]\r\nPARSEREGISTERFROMRECEIPTFIELD=0\r\n");
  EXPECT_EQ(ReceiptFieldRegister("12-3456"), "");
  EXPECT_EQ(ReceiptFieldReceiptNo("12-3456"), "12-3456");
}

TEST_F(SettingsHelpersFileTest, MerchantSettingsLookUps) {
  // Merchants 2 and 3 share the ID 200 with different banks, and the lookup below returns the
  // first one's, 025600. The leading zero survives because bank IDs are handled as text.
  root_.Write("TWL/DezOri.INI",
              "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=3\r\nMERCHANTID1=100\r\nBANKID1=213500\r\n"
              "MERCHANTID2=200\r\nBANKID2=025600\r\nMERCHANTID3=200\r\nBANKID3=095000\r\n");
  WriteInstalled("Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=\"Main Street\"\r\n");
  EXPECT_EQ(BankIDOfMerchant("200"), "025600");
  EXPECT_EQ(BankIDOfMerchant("100"), "213500");
  // IDs must match in full; 20 is only the beginning of 200.
  EXPECT_EQ(BankIDOfMerchant("20"), "");
  EXPECT_EQ(ReceiptStoreName(), "Main Street");
}

TEST_F(SettingsHelpersFileTest, MerchantConfigFile) {
  std::string text;
  // The id1 line shows that names are matched in any case. The line without an equals sign is
  // passed over and does not stop the read.
  for (const char* line : {"PROCESSOR=TWL", "id1=1234", "ID2=5678", "OPTION1=Y", "garbage",
                           "DATETIME=2026-12-13 10:00:00", "WORKSTATION=TILL1", "ID1=second"}) {
    // Each line is scrambled by itself and the line ends stay in clear, so the text has to be
    // split into lines before it is unscrambled.
    text += TQVEncrypt::ScrambleHex(line) + "\r\n";
  }
  root_.Write("setup.qvm", text);
  const MerchantConfigValues values = ReadMerchantConfigFile(root_.File("setup.qvm"));
  EXPECT_EQ(values.Processor, "TWL");
  EXPECT_EQ(values.ID1, "1234");  // the first line of the name wins
  EXPECT_EQ(values.ID2, "5678");
  EXPECT_EQ(values.ID3, "");
  EXPECT_EQ(values.Option1, "Y");
  EXPECT_EQ(values.DateTime, "2026-12-13 10:00:00");
  EXPECT_EQ(values.Workstation, "TILL1");
  // A missing file raises an error, so a caller cannot mistake it for a file with empty values.
  EXPECT_THROW(ReadMerchantConfigFile(root_.File("missing.qvm")), EQuorlenError);

  // Lines ended by a lone CR or a bare LF are lines too.
  root_.Write("mixed.qvm", TQVEncrypt::ScrambleHex("PROCESSOR=CONCORD") + "\r" +
                               TQVEncrypt::ScrambleHex("ID1=9") + "\n" +
                               TQVEncrypt::ScrambleHex("ID2=8"));
  const MerchantConfigValues mixed = ReadMerchantConfigFile(root_.File("mixed.qvm"));
  EXPECT_EQ(mixed.Processor, "CONCORD");
  EXPECT_EQ(mixed.ID1, "9");
  EXPECT_EQ(mixed.ID2, "8");
}

}  // namespace
}  // namespace quorlen
