/*
 * Runs a registry wrapper against a temporary root, so that what one object writes another can
 * read back. An object first takes a subkey through SetKey, then opens it with OpenKey, whose true
 * argument lets a missing key be created, and after that reads, writes or deletes values. When no
 * OnError handler is set, a failed read or write throws EQuorlenError; with a handler the text
 * goes there and the call returns normally. KeyExists stands apart, since it takes a full path and
 * needs no open key.
 */
#include "common/system/ou_reg.h"

#include <gtest/gtest.h>

#include "common/base/qv_exception.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

class OuRegTest : public TempRootTest {
 protected:
  // A key of HKEY_LOCAL_MACHINE holding the given values.
  void Seed(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
    TOUReg reg;
    reg.SetKey(path);
    // A failing ASSERT leaves Seed alone, not the test that called it, so the test would go on
    // with an unseeded key.
    ASSERT_TRUE(reg.OpenKey(true));
    for (const auto& [name, data] : values) reg.WriteString(name, data);
  }
};

TEST_F(OuRegTest, FreshObjectWritesUnderLocalMachineAndReadersOpenForReading) {
  TOUReg writer;
  EXPECT_EQ(writer.RootKey, hkey_LOCAL_MACHINE);
  EXPECT_EQ(writer.AccessMask.DesiredAccess(), 0xF003Fu);
  writer.SetKey("SOFTWARE\\Quorlen");
  // A missing key makes OpenKey(false) return false without an exception, even though no handler
  // is set. The same call with true creates the key, and Disposition then tells that it is new.
  EXPECT_FALSE(writer.OpenKey(false));
  ASSERT_TRUE(writer.OpenKey(true));
  EXPECT_EQ(writer.Disposition(), TOUReg::kRegCreatedNewKey);
  writer.WriteString("INSTALLDIR", "/srv/quorlen");
  writer.CloseKey();
  EXPECT_FALSE(writer.IsOpen());

  TOUReg reader;
  // The mask has to be narrowed before OpenKey, because the key is opened with it. That is why the
  // write below is refused and the old value stays.
  reader.AccessMask.key_ALL_ACCESS = false;
  reader.AccessMask.key_READ = true;
  EXPECT_EQ(reader.AccessMask.DesiredAccess(), 0x20019u);
  reader.SetKey("SOFTWARE\\Quorlen");
  ASSERT_TRUE(reader.OpenKey(false));
  EXPECT_EQ(reader.ReadString("installdir"), "/srv/quorlen");
  // A key opened for reading refuses a write with the system's text.
  EXPECT_THROW(reader.WriteString("INSTALLDIR", "/elsewhere"), EQuorlenError);
  EXPECT_EQ(reader.ReadString("INSTALLDIR"), "/srv/quorlen");

  // The same subkey under another root is a different key, so what was written under the local
  // machine is not found here.
  TOUReg user;
  user.RootKey = hkey_CURRENT_USER;
  user.SetKey("SOFTWARE\\Quorlen");
  EXPECT_FALSE(user.OpenKey(false));
}

TEST_F(OuRegTest, SetKeyRefusesALeadingBackslashWithAMessage) {
  testing::PromptScript prompt;
  TOUReg reg;
  reg.SetKey("SOFTWARE\\Quorlen");
  // A refused path shows the message and leaves the earlier subkey in force, whereas an empty path
  // is accepted and replaces it.
  reg.SetKey("\\SOFTWARE\\Other");
  EXPECT_EQ(reg.SubKey(), "SOFTWARE\\Quorlen");
  EXPECT_EQ(prompt->Texts(), std::vector<std::string>{"This value must not begin with the backslash character."});
  reg.SetKey("");
  EXPECT_EQ(reg.SubKey(), "");
}

TEST_F(OuRegTest, ReadStringGivesEmptyForMissingEmptyAndOversizedValues) {
  // The longest value that can be read has 1023 characters. One more gives an empty string, not a
  // shortened one, so a caller cannot tell a missing, an empty and an oversized value apart by the
  // result.
  Seed("SOFTWARE\\Quorlen", {{"Empty", ""}, {"Fits", std::string(1023, 'x')}, {"TooLong", std::string(1024, 'x')}});
  TOUReg reg;
  reg.SetKey("SOFTWARE\\Quorlen");
  ASSERT_TRUE(reg.OpenKey(false));
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadString("Fits"), std::string(1023, 'x'));
  EXPECT_EQ(reg.ReadString("TooLong"), "");
}

TEST_F(OuRegTest, WithoutAnOpenKeyOperationsReportInsufficientCriteria) {
  TOUReg reg;
  try {
    reg.WriteString("X", "Y");
    FAIL() << "no exception";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Insufficient Criteria: WriteString");
  }
  try {
    reg.ReadString("X");
    FAIL() << "no exception";
  } catch (const EQuorlenError& e) {
    EXPECT_STREQ(e.what(), "Insufficient Criteria: ReadString");
  }
  EXPECT_FALSE(reg.ValueExists("X"));  // caught by the operation itself
  EXPECT_FALSE(reg.DeleteValue("X"));
  // Unlike the two calls before it, this one lets the exception through to the caller.
  EXPECT_THROW(reg.DeleteValuesByData("X"), EQuorlenError);

  // With a handler the texts go to it and the operations carry on.
  std::vector<std::string> reported;
  reg.OnError = [&](TOUReg& sender, const std::string& text) {
    EXPECT_EQ(&sender, &reg);
    reported.push_back(text);
  };
  EXPECT_EQ(reg.ReadString("X"), "");
  reg.WriteString("X", "Y");
  EXPECT_FALSE(reg.ValueExists("X"));
  EXPECT_FALSE(reg.DeleteValuesByData("Y"));
  // Four calls give five texts: with a handler set, WriteString reports the missing key, carries
  // on, and then reports the write that fails as well. The other three report once each.
  ASSERT_EQ(reported.size(), 5u);
  EXPECT_EQ(reported[0], "Insufficient Criteria: ReadString");
  EXPECT_EQ(reported[1], "Insufficient Criteria: WriteString");
  EXPECT_FALSE(reported[2].empty());  // the failed write's own text
  EXPECT_EQ(reported[3], "Insufficient Criteria: ValueExists");
  EXPECT_EQ(reported[4], "Insufficient Criteria: DeleteValuesByData");
}

TEST_F(OuRegTest, ValueExistsAndDeleteValuesByDataIgnoreCase) {
  Seed(kRunKeyPath, {{"Quorlen", "/OPT/QUORLEN/QorlnSrv"}, {"Other", "/usr/bin/other"}, {"Old", "/opt/quorlen/qorlnsrv"}});
  TOUReg reg;
  reg.SetKey(kRunKeyPath);
  ASSERT_TRUE(reg.OpenKey(false));
  EXPECT_TRUE(reg.ValueExists("QUORLEN"));
  EXPECT_TRUE(reg.ValueExists("other"));
  EXPECT_FALSE(reg.ValueExists("Missing"));
  EXPECT_FALSE(reg.ValueExists(""));

  // Data is compared without regard to case, so one call removes both "Quorlen" and "Old", whose
  // paths differ just in their letters' case. The later call finds nothing left to remove and
  // returns false.
  EXPECT_TRUE(reg.DeleteValuesByData("/opt/quorlen/QORLNSRV"));
  EXPECT_FALSE(reg.ValueExists("Quorlen"));
  EXPECT_FALSE(reg.ValueExists("Old"));
  EXPECT_TRUE(reg.ValueExists("Other"));
  EXPECT_FALSE(reg.DeleteValuesByData("/opt/quorlen/QorlnSrv"));
  EXPECT_TRUE(reg.DeleteValue("Other"));
  EXPECT_FALSE(reg.DeleteValue("Other"));
}

TEST_F(OuRegTest, CreateKeyThatTheStoreCannotWriteReportsTheSystemsText) {
  // A plain file stands where the store needs a folder, so the key cannot be created.
  root_.Write("registry", "not a folder");
  TOUReg reg;
  reg.SetKey("SOFTWARE\\Quorlen");
  EXPECT_THROW(reg.OpenKey(true), EQuorlenError);
  std::string reported;
  reg.OnError = [&](TOUReg&, const std::string& text) { reported = text; };
  EXPECT_FALSE(reg.CreateKey());
  EXPECT_EQ(reported, "Permission denied");
  EXPECT_FALSE(reg.IsOpen());
}

TEST_F(OuRegTest, KeyExistsTakesAFullPathWithTheRootInAnyCase) {
  Seed("SOFTWARE\\Microsoft\\MSSOAP\\30", {});
  TOUReg reg;
  // The root's full name is needed, in any case and optionally after two backslashes; the short
  // form HKLM and a root without a subkey both give false. Seeding the deepest key also makes its
  // parents exist, which the second case relies on.
  const std::pair<const char*, bool> cases[] = {
      {"hkey_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MSSOAP\\30", true},
      {"\\\\HKEY_LOCAL_MACHINE\\software\\microsoft", true},
      {"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\MSSOAP\\30", false},
      {"HKLM\\SOFTWARE\\Microsoft", false},
      {"HKEY_LOCAL_MACHINE", false},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing", false},
      {"", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(reg.KeyExists(path), exists) << path;
}

}  // namespace
}  // namespace quorlen
