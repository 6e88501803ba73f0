// The request-file log behind its access value: the value kept scrambled in
// the installation's keys.ini, the log read through the system root, each
// line unscrambled with every card number masked, and each reading on record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/sys_event_log.h"
#include "platform/ascii_text.h"
#include "terminal/reports/request_file_log.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// Exercises the access check, the digit masking and the loading of the request-file log against a
// temporary root. The fixture plays the writing side: it scrambles lines into TWL/QVSDat, and the
// loader must give them back readable and masked. Tests get the accepted value by unscrambling
// what the installation holds, so none of them needs it written out. A global event log points at
// the fixture's own member during each test, and the audit capture shows what was recorded.
class RequestFileLogTest : public testing::TempRootTest {
 protected:
  void SetUp() override { SetSysEventLog(&eventLog_); }
  void TearDown() override {
    // The global pointer is cleared first, since eventLog_ dies with the fixture and nothing may
    // reach it afterwards.
    SetSysEventLog(nullptr);
    TempRootTest::TearDown();
  }
  static std::string AccessValue() { return TQVEncrypt::UnscrambleHex(RequestFileLogAccessScrambled()); }
  void WriteLog(const std::vector<std::string>& lines) {
    std::string text;
    // Each line is scrambled on its own, so the line breaks stay readable and the loader can split
    // before unscrambling.
    for (const std::string& line : lines) text += TQVEncrypt::ScrambleHex(line) + "\r\n";
    root_.Write("TWL/QVSDat", text);
  }

  testing::AuditCapture audit_;
  TSysEventLog eventLog_{"Quorlen Client"};
};

TEST_F(RequestFileLogTest, TheAccessValueIsNineCharactersWithoutLowerCaseKeptScrambledInKeysIni) {
  const std::string value = AccessValue();
  EXPECT_EQ(value.size(), 9u);
  EXPECT_EQ(UpperCase(value), value);
  EXPECT_FALSE(HasControlCharacter(value));
  EXPECT_NE(root_.Read("etc/keys.ini").find("RequestFileLogAccessScrambled=\"" + RequestFileLogAccessScrambled()),
            std::string::npos);
  EXPECT_TRUE(RequestFileLogAccessMatches(value));
  // The lower-case try only fails if the value holds at least one letter; the others show that
  // nothing is trimmed and no shorter tail passes.
  for (const std::string& wrong : {std::string(), LowerCase(value), value + " ", value.substr(1)}) {
    EXPECT_FALSE(RequestFileLogAccessMatches(wrong)) << wrong;
  }
}

TEST_F(RequestFileLogTest, AnInstallationChoosesItsOwnValue) {
  const std::string scrambled = TQVEncrypt::ScrambleHex("SUPPORT42");  // under the same built-in key
  // Created after the fixture's root, this one supplies the keys.ini that the check reads from
  // here on.
  testing::TempRoot other;
  other.Write("etc/keys.ini", "[Keys]\r\nRequestFileLogAccessScrambled=\"" + scrambled + "\"\r\n");
  EXPECT_TRUE(RequestFileLogAccessMatches("SUPPORT42"));
}

TEST_F(RequestFileLogTest, RunsOfTwelveOrMoreDigitsAreMasked) {
  // Eleven digits stay and twelve are masked down to the last four. A separator ends a run, so in
  // 4111111111111111=2512101 the seven digits after the sign stay.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"\"CCSALE\",\"4111111111111111\",\"1225\",\"12.50\"", "\"CCSALE\",\"XXXXXXXXXXXX1111\",\"1225\",\"12.50\""},
      {"acct 123456789012 ok", "acct XXXXXXXX9012 ok"},
      {"item 12345678901 stays", "item 12345678901 stays"},
      {"4111111111111111=2512101", "XXXXXXXXXXXX1111=2512101"},
      {"5500000000000004;6011000000000012", "XXXXXXXXXXXX0004;XXXXXXXXXXXX0012"},
  };
  for (const auto& [line, masked] : cases) EXPECT_EQ(MaskDigitRuns(line), masked) << line;
}

TEST_F(RequestFileLogTest, AWrongValueChangesNothingAndWritesNoEntry) {
  WriteLog({"first"});
  std::vector<std::string> lines = {"kept"};
  EXPECT_FALSE(LoadRequestFileLog(LowerCase(AccessValue()), lines));
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  EXPECT_TRUE(audit_.Entries().empty());
}

TEST_F(RequestFileLogTest, WithoutTheFileTheOneLineSaysSo) {
  std::vector<std::string> lines = {"kept"};
  EXPECT_TRUE(LoadRequestFileLog(AccessValue(), lines));
  // The earlier content is replaced, and a missing file still counts as a successful load.
  EXPECT_EQ(lines, std::vector<std::string>{kRequestFileLogNotFound});
}

TEST_F(RequestFileLogTest, TheLinesShowUnscrambledMaskedAndTheReadingIsOnRecord) {
  WriteLog({"\"CCSALE\",\"4111111111111111\",\"10.00\"", "", "Batch 0012 closed"});
  std::vector<std::string> lines;
  ASSERT_TRUE(LoadRequestFileLog(AccessValue(), lines));
  // The empty line keeps its place, and 0012 is too short a run to be masked.
  EXPECT_EQ(lines, (std::vector<std::string>{"\"CCSALE\",\"XXXXXXXXXXXX1111\",\"10.00\"", "", "Batch 0012 closed"}));
  const auto entries = audit_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].eventId, 10u);
  EXPECT_EQ(entries[0].type, TEventType::Information);
  ASSERT_EQ(entries[0].strings.size(), 3u);
  EXPECT_EQ(entries[0].strings[2], "Request File Log");
}

TEST_F(RequestFileLogTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  // This line ends in a bare line feed, so both line endings must be accepted.
  root_.Write("twl/qvsdat", TQVEncrypt::ScrambleHex("one") + "\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(LoadRequestFileLog(AccessValue(), lines));
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
}

}  // namespace
}  // namespace quorlen
