/*
 * Drives TMemIniFile against files under a temporary root. Setters change only the object's own
 * copy; UpdateFile writes that copy out and Reload goes back to what the disk holds. Tests of what
 * is kept therefore call UpdateFile before they read the file or open a second object on it.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using std::chrono::seconds;
using testing::TempRootTest;

TEST_F(TempRootTest, IniReadsWithoutRegardToCaseAndKeepsUnknownKeys) {
  root_.Write("s.ini", "; settings\r\n[General]\r\nPort = 26\r\nOther=keep me\r\n[x]\nA=1\n");
  TMemIniFile ini(root_.File("s.ini"));
  EXPECT_EQ(ini.ReadInteger("GENERAL", "port", 0), 26);
  EXPECT_TRUE(ini.ValueExists("general", "OTHER"));
  ini.WriteInteger("general", "PORT", 27);
  ini.WriteString("New", "Key", "v");
  ASSERT_TRUE(ini.UpdateFile());
  // Writing back evens out the layout: the spaces around the changed key's "=" go, bare line feeds
  // become CR LF, and a blank line ends each section. Names keep the spelling first read, so
  // "PORT" updates "Port".
  EXPECT_EQ(root_.Read("s.ini"),
            "; settings\r\n[General]\r\nPort=27\r\nOther=keep me\r\n\r\n[x]\r\nA=1\r\n\r\n"
            "[New]\r\nKey=v\r\n\r\n");
}

TEST_F(TempRootTest, IniTypedValuesAndDefaults) {
  TMemIniFile ini(root_.File("missing.ini"));
  EXPECT_EQ(ini.ReadString("s", "k", "dflt"), "dflt");
  ini.WriteString("s", "n", "12x");
  // The whole text must be a number: "12x" gives the default 5, not 12.
  EXPECT_EQ(ini.ReadInteger("s", "n", 5), 5);
  ini.WriteString("s", "n", "-12");
  EXPECT_EQ(ini.ReadInteger("s", "n", 5), -12);
  ini.WriteBool("s", "b", true);
  EXPECT_EQ(ini.ReadString("s", "b", ""), "1");
  ini.WriteString("s", "b", "2");
  // A number other than 1 is true too; the default is false here, so the answer must come from the
  // value.
  EXPECT_TRUE(ini.ReadBool("s", "b", false));
  ini.WriteString("s", "b", "yes");
  EXPECT_TRUE(ini.ReadBool("s", "b", true));  // not a number: the default
  ini.WriteTime("s", "t", seconds(13 * 3600 + 5 * 60 + 9));
  EXPECT_EQ(ini.ReadString("s", "t", ""), "13:05:09");
  // 13 * 3600 + 5 * 60 + 9 = 47109.
  EXPECT_EQ(ini.ReadTime("s", "t", seconds(0)), seconds(47109));
  ini.WriteString("s", "t", "1:05 PM");
  EXPECT_EQ(ini.ReadTime("s", "t", seconds(7)), seconds(7));
}

// A value that holds a line break must not become keys or sections of its own.
TEST_F(TempRootTest, IniValueWithALineBreakStaysOneEntry) {
  TMemIniFile ini(root_.File("s.ini"));
  ini.WriteString("General", "Name", "Shop\r\n[Security]\r\nUSER1=forged");
  ini.WriteString("General", "Port", "26");
  ASSERT_TRUE(ini.UpdateFile());
  const TMemIniFile back(root_.File("s.ini"));
  EXPECT_EQ(back.ReadSections(), std::vector<std::string>{"General"});
  // CR and LF each become one space, hence two between the parts.
  EXPECT_EQ(back.ReadString("General", "Name", ""), "Shop  [Security]  USER1=forged");
  EXPECT_EQ(back.ReadString("General", "Port", ""), "26");
}

TEST_F(TempRootTest, IniSectionsKeysAndErase) {
  TMemIniFile ini(root_.File("x.ini"));
  ini.WriteString("A", "k1", "1");
  ini.WriteString("A", "k2", "2");
  ini.WriteString("B", "k", "3");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(ini.ReadSectionValues("a"), (std::vector<std::string>{"k1=1", "k2=2"}));
  ini.DeleteKey("a", "K1");
  ini.EraseSection("b");
  EXPECT_FALSE(ini.ValueExists("A", "k1"));
  EXPECT_FALSE(ini.SectionExists("B"));
  // x.ini was never written, so even A, which still had k2, is gone.
  ini.Reload();  // unsaved changes dropped
  EXPECT_FALSE(ini.SectionExists("A"));
}

}  // namespace
}  // namespace quorlen
