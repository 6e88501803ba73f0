/*
 * Reads one LOG key through two flag kinds, one that takes YES in any case and one that takes it
 * only in capitals, and compares both answers for the same file.
 */
#include "linkservers/support/key_table_ini.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class KeyTableIniTest : public testing::TempRootTest {};

TEST_F(KeyTableIniTest, FlagKindsDifferOnlyInTheCaseTheyAccept) {
  // The defaults are opposite, so the case without a file shows which key's default was used. An
  // empty or unknown value is off even for the key whose default is YES.
  constexpr TSettingKey kAnyCase{kLogFileSection, "LOG", TSettingKind::Flag, "NO", 255};
  constexpr TSettingKey kExact{kLogFileSection, "LOG", TSettingKind::ExactFlag, "YES", 255};
  struct Case {
    const char* file;  // nullptr: no file
    bool anyCase;
    bool exact;
  };
  const Case cases[] = {
      {nullptr, false, true},  // each kind's own default
      {"[LOGFILE]\r\nLOG=YES\r\n", true, true},
      {"[LOGFILE]\r\nLOG=yes\r\n", true, false},
      {"[LOGFILE]\r\nLOG=Yes\r\n", true, false},
      {"[LOGFILE]\r\nLOG=Y\r\n", false, false},
      {"[LOGFILE]\r\nLOG=YESS\r\n", false, false},
      {"[LOGFILE]\r\nLOG=\r\n", false, false},
  };
  const TKeyTableIni ini("C:\\FZ\\FZCOM.INI");
  // The case without a file must stay first, since no later pass removes the file.
  for (const Case& c : cases) {
    if (c.file != nullptr) root_.Write("FZ/FZCOM.INI", c.file);
    EXPECT_EQ(ini.ReadFlag(kAnyCase), c.anyCase) << (c.file ? c.file : "<no file>");
    EXPECT_EQ(ini.ReadFlag(kExact), c.exact) << (c.file ? c.file : "<no file>");
  }
}

}  // namespace
}  // namespace quorlen
