// The setup dialog's map against the settings model it walks, and the steps of
// its save that need no window.
#include "terminal/shell/terminal_setup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <type_traits>

#include "common/settings/vskkdr_ini.h"
#include "platform/ini_file.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

class TerminalSetupTest : public testing::SettingsTest {};

TEST_F(TerminalSetupTest, EveryRowNamesTheKeyAndDefaultOfItsMember) {
  std::set<std::string> controls;
  for (const TSetupSetting& row : TerminalSetupMap()) {
    SCOPED_TRACE(row.control);
    EXPECT_TRUE(controls.insert(row.control).second);
    // An empty file: the member holds the row's default.
    WriteInstalled("Quorlen.ini", "");
    TVSKKDRini settings(false);
    std::string changed;
    std::visit(
        [&](auto member) {
          auto& value = settings.*member;
          using V = std::remove_reference_t<decltype(value)>;
          if constexpr (std::is_same_v<V, bool>) {
            EXPECT_EQ(value, std::string(row.defaultValue) == "1");
            value = !value;
            changed = value ? "1" : "0";
          } else if constexpr (std::is_same_v<V, int>) {
            // A stored type 0 is read as 2.
            EXPECT_EQ(value, row.kind == TSetupKind::CheckType ? 2 : std::stoi(row.defaultValue));
            value = 7;
            changed = "7";
          } else {
            EXPECT_EQ(value, row.defaultValue);
            value = "changed";
            changed = value;
          }
        },
        row.member);
    // The save writes the member under the row's section and key.
    settings.Save();
    const TMemIniFile ini(settings.LocalFileName);
    EXPECT_EQ(ini.ReadString(row.section, row.key, "(missing)"), changed);
  }
  // Every page has controls or lists; every category names pages.
  for (const TSetupCategory& category : SetupCategories()) EXPECT_FALSE(category.pages.empty());
  EXPECT_EQ(TerminalSetupPages().size(), 8u);
}

TEST_F(TerminalSetupTest, CheckServicesByProcessorAndTheStoredType) {
  EXPECT_EQ(CheckServiceItems(true), std::vector<std::string>{"STARChek"});
  const std::vector<std::string> items = CheckServiceItems(false);
  EXPECT_EQ(items, (std::vector<std::string>{"None", "Tarnwell Check DL", "TeleCheck", "Tarnwell eCheck"}));
  const struct {
    int stored;
    int index;
  } cases[] = {{0, 0}, {8, 1}, {5, 2}, {10, 3}, {2, 0}, {11, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(CheckServiceIndex(items, c.stored), c.index) << c.stored;
}

TEST_F(TerminalSetupTest, TransactionFolderMustExistAndTheWorkingFolderStays) {
  ASSERT_TRUE(ForceDirectories(root_.File("tran")));
  ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/LocalTran")));
  root_.Write("file.txt", "");
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  const struct {
    std::string folder;
    bool valid;
  } cases[] = {{root_.File("tran"), true},         {root_.File("TRAN"), true},  // any case of its name
               {"LocalTran", true},                  // from the installation folder
               {root_.File("missing"), false},      {root_.File("file.txt"), false},
               {"", false},                          {"   ", false}};
  for (const auto& c : cases) EXPECT_EQ(ValidTransactionFolder(c.folder), c.valid) << c.folder;
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST_F(TerminalSetupTest, BlankLinesAreDropped) {
  EXPECT_EQ(WithoutBlankLines({"Ann", "", "  ", "\t", " Bob ", ""}), (std::vector<std::string>{"Ann", " Bob "}));
  EXPECT_TRUE(WithoutBlankLines({}).empty());
}

}  // namespace
}  // namespace quorlen
