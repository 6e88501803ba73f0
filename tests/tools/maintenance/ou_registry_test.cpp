/*
 * Drives TOURegistry through opening keys, typed reads and writes, key information, and saving,
 * restoring and loading hives. The usual order is to set a sub-key, open it, then read or write,
 * because values belong to the currently open key; opening another path moves the same object
 * there. Where stored data matters, a second TOURegistry or a plain TOUReg opens the same path and
 * reads it back. Failed preconditions are raised as EQuorlenError when no handler is set;
 * otherwise they reach the handler, which gathers them in the fixture's list.
 */
#include "tools/maintenance/ou_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/system/ou_reg.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

class OuRegistryTest : public TempRootTest {
 protected:
  // An open, writable key of HKEY_LOCAL_MACHINE, created when missing.
  void Open(TOURegistry& reg, const std::string& path = "SOFTWARE\\Quorlen") {
    reg.SetSubKey(path);
    // A failed ASSERT_TRUE returns from this helper alone, so the calling test still runs on.
    ASSERT_TRUE(reg.OpenKey(true));
  }
  // Collects the reports instead of raising them.
  void Collect(TOURegistry& reg) {
    // The handler holds the fixture's address, so reg must not outlive the fixture; the tests keep
    // it as a local.
    reg.OnError = [this](TOURegistry&, const std::string& text) { reports_.push_back(text); };
  }
  // Grows with each report and is not reset by Collect, so a test that checks several calls
  // separately must clear it between them.
  std::vector<std::string> reports_;
};

TEST_F(OuRegistryTest, RightsAndRootAreComputedAtEachOpen) {
  TOURegistry reg;
  Open(reg);
  EXPECT_EQ(reg.FKey(), TRegistryRoot::LocalMachine);
  EXPECT_EQ(reg.DesiredAccess(), 0xF003Fu);
  EXPECT_EQ(reg.Disposition(), TOUReg::kRegCreatedNewKey);
  EXPECT_EQ(reg.Reserved(), 0u);
  // The reserved value cannot be changed: 7 is dropped and 0 stays.
  reg.SetReserved(7);
  EXPECT_EQ(reg.Reserved(), 0u);

  // All-access has to be switched off first: the bits of 0x20019 all lie within 0xF003F, so read
  // rights merged into full rights would not show. The new mask counts only from the next OpenKey.
  reg.AccessMask.key_ALL_ACCESS = false;
  reg.AccessMask.key_READ = true;
  ASSERT_TRUE(reg.OpenKey(false));
  EXPECT_EQ(reg.DesiredAccess(), 0x20019u);

  TOURegistry missing;
  missing.SetSubKey("SOFTWARE\\Nothing");
  EXPECT_FALSE(missing.OpenKey(false));  // no report: there is no handler and nothing is raised
}

TEST_F(OuRegistryTest, SubKeyTakesEveryValue) {
  TOURegistry reg;
  // The path is kept exactly as given, leading backslash included, and no key needs to exist or be
  // open.
  reg.SetSubKey("\\SOFTWARE\\Quorlen");
  EXPECT_EQ(reg.SubKey(), "\\SOFTWARE\\Quorlen");
}

TEST_F(OuRegistryTest, GetHKeyReadsTheRootPart) {
  struct Case {
    std::string path;
    bool found;
    TRegistryRoot root;
  };
  // Leading backslashes are skipped and case is ignored, but a root counts only when a backslash
  // follows it, so "HKEY_USERS" alone is not found. In the rows with found set to false the root
  // is a filler that is not compared.
  const Case cases[] = {
      {"\\\\HKEY_local_machine\\Software", true, TRegistryRoot::LocalMachine},
      {"HKEY_CURRENT_USER\\Software", true, TRegistryRoot::CurrentUser},
      {"hkey_classes_root\\x", true, TRegistryRoot::ClassesRoot},
      {"HKEY_USERS", false, TRegistryRoot::Users},
      {"", false, TRegistryRoot::Users},
      {"HKEY_NOWHERE\\Software", false, TRegistryRoot::Users},
  };
  for (const Case& c : cases) {
    const auto root = TOURegistry::GetHKey(c.path);
    EXPECT_EQ(root.has_value(), c.found) << c.path;
    // The second condition keeps an unexpectedly empty result from being dereferenced after the
    // check above has failed.
    if (c.found && root) {
      EXPECT_EQ(*root, c.root) << c.path;
    }
  }
}

TEST_F(OuRegistryTest, StringAndBoolReadTheRawBytes) {
  TOURegistry reg;
  Open(reg);
  // Stored without a closing NUL. ReadString drops the last byte as if it were one, so the five
  // bytes "Test!" come back as "Test".
  reg.WriteBinaryData("Five", "Test!", 5);
  EXPECT_EQ(reg.ReadString("Five"), "Test");
  // 256 is 0x100, whose lowest byte is 0, and ReadBool gives false for it although the integer is
  // not zero; 1 has a lowest byte of 1 and gives true.
  reg.WriteInteger("Flag", 256);
  EXPECT_FALSE(reg.ReadBool("Flag"));
  reg.WriteInteger("Flag", 1);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_EQ(reg.ReadString("Missing"), "");
  reg.WriteString("Long", std::string(1024, 'x'));  // 1025 bytes with the NUL
  // A text too long to read comes back empty, not shortened, so the result looks the same as for
  // the missing value above.
  EXPECT_EQ(reg.ReadString("Long"), "");
}

TEST_F(OuRegistryTest, SizesAndTypesOfValues) {
  TOURegistry reg;
  // Without an open key the size is 0, while a value missing from an open key gives -1; callers
  // can tell the two apart.
  EXPECT_EQ(reg.GetDataSize("Version"), 0);
  Open(reg);
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  EXPECT_EQ(reg.GetDataType("Missing"), reg_NONE);

  reg.WriteString("Text", "abc");
  reg.WriteExpandString("Expand", "%HOME%");
  reg.WriteInteger("Int", 5);
  reg.WriteBool("Bool", true);
  reg.WriteCurrency("Money", 12345);
  reg.WriteDateTime("When", 45000.5);
  reg.WriteFloat("Float", 1.5);
  // The explicit length carries the NUL in the middle; measured as a C string the data would end
  // after one byte.
  reg.WriteBinaryData("Bin", "\x01\x00\x02", 3);
  struct Case {
    const char* name;
    int size;
    TOURegDataType type;
  };
  // Text sizes include the closing NUL: "abc" takes 4 bytes and "%HOME%" takes 7. Currency, date
  // and float are all 8 bytes of reg_BINARY, so the type alone does not say which reader fits, and
  // a Boolean looks like an integer.
  const Case cases[] = {
      {"Text", 4, reg_SZ},      {"Expand", 7, reg_EXPAND_SZ}, {"Int", 4, reg_DWORD},  {"Bool", 4, reg_DWORD},
      {"Money", 8, reg_BINARY}, {"When", 8, reg_BINARY},      {"Float", 8, reg_BINARY}, {"Bin", 3, reg_BINARY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reg.GetDataSize(c.name), c.size) << c.name;
    EXPECT_EQ(reg.GetDataType(c.name), c.type) << c.name;
    TOURegDataInfo info;
    ASSERT_TRUE(reg.GetDataInfo(c.name, info));
    EXPECT_EQ(info.DataType, c.type);
    // GetDataSize is signed to allow -1, while DataSize is unsigned, hence the cast.
    EXPECT_EQ(info.DataSize, static_cast<std::uint32_t>(c.size));
  }
}

TEST_F(OuRegistryTest, TypedValuesRoundTrip) {
  TOURegistry reg;
  Open(reg);
  reg.WriteString("Text", "a = b; 100%");
  reg.WriteExpandString("Expand", "%HOME%\\x");
  reg.WriteInteger("Int", -123456);
  reg.WriteBool("Bool", true);
  // Too large for 32 bits and negative, so both the full width and the sign have to survive.
  reg.WriteCurrency("Money", -98765432100LL);
  reg.WriteDate("When", 45000.25);
  reg.WriteFloat("Float", 3.14159);
  const char bytes[] = {'\0', '\n', '%', static_cast<char>(0xFF), 'z'};
  reg.WriteBinaryData("Bin", bytes, sizeof bytes);
  // Closed before the second object opens the key, so the values below are read from what was
  // stored.
  reg.CloseKey();

  TOURegistry again;
  Open(again);
  EXPECT_EQ(again.ReadString("Text"), "a = b; 100%");
  EXPECT_EQ(again.ReadString("Expand"), "%HOME%\\x");
  EXPECT_EQ(again.ReadInteger("Int"), -123456);
  EXPECT_TRUE(again.ReadBool("Bool"));
  EXPECT_EQ(again.ReadCurrency("Money"), -98765432100LL);
  // The date and time readers both return the whole number, day and fraction together; neither
  // cuts its part out of 45000.25.
  EXPECT_EQ(again.ReadDate("When"), 45000.25);
  EXPECT_EQ(again.ReadTime("When"), 45000.25);
  EXPECT_EQ(again.ReadFloat("Float"), 3.14159);
  char read[8] = {};
  // The result is the stored length, 5, not the buffer's 8.
  EXPECT_EQ(again.ReadBinaryData("Bin", read, sizeof read), sizeof bytes);
  EXPECT_EQ(std::memcmp(read, bytes, sizeof bytes), 0);

  // Plain text stays what every other reader of the registry sees.
  TOUReg plain;
  plain.SetKey("SOFTWARE\\Quorlen");
  ASSERT_TRUE(plain.OpenKey(false));
  EXPECT_EQ(plain.ReadString("Text"), "a = b; 100%");
  EXPECT_TRUE(plain.ValueExists("Int"));
  std::vector<std::string> names;
  again.GetValueNames(names);
  // Names come back in the order of writing, and nothing beyond the eight written values is
  // listed.
  EXPECT_EQ(names, (std::vector<std::string>{"Text", "Expand", "Int", "Bool", "Money", "When", "Float", "Bin"}));

  // Overwritten as plain text, a typed value becomes a text again.
  plain.WriteString("Int", "seven");
  // The key opened earlier sees the new type without being opened again.
  EXPECT_EQ(again.GetDataType("Int"), reg_SZ);
  EXPECT_EQ(again.ReadString("Int"), "seven");
}

TEST_F(OuRegistryTest, ReportsWithoutAnOpenKey) {
  struct Case {
    const char* text;
    std::function<void(TOURegistry&)> call;
    size_t reports;
  };
  // Typed reads and writes, WriteString among them, report the missing key, go on and report the
  // failed call, giving 2. ReadString, ValueExists and the unimplemented operations report once.
  // The texts do not always match the method called: ReadTime reports as ReadDateTime, and
  // WriteDateTime as WriteDate.
  const Case cases[] = {
      {"Insufficient Criteria: ReadInteger", [](TOURegistry& r) { r.ReadInteger("x"); }, 2},
      {"Insufficient Criteria: ReadDateTime", [](TOURegistry& r) { r.ReadTime("x"); }, 2},
      {"Insufficient Criteria: WriteDate", [](TOURegistry& r) { r.WriteDateTime("x", 1.0); }, 2},
      {"Insufficient Criteria: WriteString", [](TOURegistry& r) { r.WriteString("x", "y"); }, 2},
      {"Insufficient Criteria: ReadString", [](TOURegistry& r) { r.ReadString("x"); }, 1},
      {"Insufficient Criteria: ValueExists", [](TOURegistry& r) { r.ValueExists("x"); }, 1},
      {"ReplaceKey: not implemented yet.", [](TOURegistry& r) { EXPECT_FALSE(r.ReplaceKey("a", "b", "c")); }, 1},
      {"RenameValue: not implemented yet.", [](TOURegistry& r) { r.RenameValue("a", "b"); }, 1},
      {"MoveKey: not implemented yet.", [](TOURegistry& r) { r.MoveKey("a", "b", true); }, 1},
  };
  for (const Case& c : cases) {
    // Without a handler the first report is raised.
    TOURegistry raising;
    // Raising leaves the call at its first report, so only that text can be seen here, even for
    // the cases that count 2.
    try {
      c.call(raising);
      ADD_FAILURE() << c.text << " was not raised";
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    // With one, the operation goes on and reports again when its call fails.
    TOURegistry reg;
    reports_.clear();
    Collect(reg);
    c.call(reg);
    ASSERT_EQ(reports_.size(), c.reports) << c.text;
    EXPECT_EQ(reports_[0], c.text);
    if (c.reports == 2) {
      // The second report has to equal the object's current error text, so no other call on reg
      // may come in between.
      EXPECT_EQ(reports_[1], reg.GetRegError());
    }
  }
}

TEST_F(OuRegistryTest, PreconditionsWithAnOpenKey) {
  TOURegistry reg;
  Open(reg);
  Collect(reg);
  // WriteString accepts the empty name without a report; WriteInteger below reports it.
  reg.WriteString("", "default");  // an empty name is the key's default value
  EXPECT_TRUE(reports_.empty());
  TOUReg plain;
  plain.SetKey("SOFTWARE\\Quorlen");
  ASSERT_TRUE(plain.OpenKey(false));
  EXPECT_EQ(plain.ReadString(""), "default");

  // Reported, and then the write still goes to the default value.
  reg.WriteBinaryData("Bin", nullptr, 4);
  reg.WriteInteger("", 1);
  EXPECT_EQ(reports_, (std::vector<std::string>{"Insufficient Criteria: WriteBinaryData",
                                                "Insufficient Criteria: WriteInteger"}));
  // The null buffer with a stated length of 4 still creates the value, but with no bytes in it.
  EXPECT_EQ(reg.GetDataType("Bin"), reg_BINARY);
  EXPECT_EQ(reg.GetDataSize("Bin"), 0);
}

TEST_F(OuRegistryTest, KeysAreListedDeletedAndCounted) {
  TOURegistry reg;
  Open(reg, "SOFTWARE\\Quorlen\\Parts\\Alpha");
  reg.WriteString("Name", "abcdef");
  // Opening creates the missing levels on the way too: Beta exists only because Inner was opened
  // beneath it.
  Open(reg, "SOFTWARE\\Quorlen\\Parts\\Beta\\Inner");
  Open(reg, "SOFTWARE\\Quorlen\\Parts");
  reg.WriteString("LongerName", "x");
  reg.WriteInteger("N", 1);

  // The old entry shows that the list is replaced, not added to.
  std::vector<std::string> names = {"stale"};
  reg.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_TRUE(reg.HasSubKeys());

  TOURegKeyInfo info;
  ASSERT_TRUE(reg.GetKeyInfo(info));
  // Only the open key itself is counted. The longest sub-key name is "Alpha" with 5, the longest
  // value name "LongerName" with 10, and the longest data the integer's 4 bytes, against 2 for "x"
  // with its NUL. Alpha's own 7-byte value plays no part.
  EXPECT_EQ(info.SubKeys, 2u);
  EXPECT_EQ(info.MaxSubKeyLength, 5u);
  EXPECT_EQ(info.Values, 2u);
  EXPECT_EQ(info.MaxValueNameLength, 10u);
  EXPECT_EQ(info.MaxValueLength, 4u);
  EXPECT_NE(info.LastWriteTime.HighDateTime, 0u);

  EXPECT_FALSE(reg.DeleteKey("Beta"));  // it has a sub-key
  EXPECT_FALSE(reg.DeleteKey("Gamma"));
  EXPECT_FALSE(reg.DeleteKey(""));
  EXPECT_TRUE(reg.DeleteKey("Alpha"));
  reg.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Beta"}));
  // KeyExists takes a full path starting at the root, while DeleteKey above takes a name below the
  // open key.
  EXPECT_TRUE(reg.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorlen\\Parts"));
  EXPECT_FALSE(reg.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorlen\\Parts\\Alpha"));
  EXPECT_TRUE(reg.DeleteValue("N"));
  EXPECT_FALSE(reg.DeleteValue("N"));
  EXPECT_FALSE(reg.RegistryConnect("other"));
}

TEST_F(OuRegistryTest, SavedKeyRestoresIntoAnotherKey) {
  TOURegistry reg;
  Open(reg, "SOFTWARE\\Source\\Child");
  reg.WriteInteger("Depth", 2);
  Open(reg, "SOFTWARE\\Source");
  reg.WriteString("Name", "source");
  reg.WriteFloat("Ratio", 0.5);
  Open(reg, "SOFTWARE\\Target");
  reg.WriteString("Old", "gone after the restore");

  const std::string hive = root_.File("saved.hive");
  EXPECT_FALSE(reg.SaveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing", hive));
  ASSERT_TRUE(reg.SaveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Source", hive));
  // Restoring replaces the target's content and does not merge: "Old" disappears, and the source's
  // values and its Child key with its own value take its place.
  ASSERT_TRUE(reg.RestoreKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Target", hive));

  TOURegistry target;
  Open(target, "SOFTWARE\\Target");
  EXPECT_EQ(target.ReadString("Name"), "source");
  EXPECT_EQ(target.ReadFloat("Ratio"), 0.5);
  EXPECT_FALSE(target.ValueExists("Old"));
  std::vector<std::string> names;
  target.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Child"}));
  Open(target, "SOFTWARE\\Target\\Child");
  EXPECT_EQ(target.ReadInteger("Depth"), 2);
}

TEST_F(OuRegistryTest, LoadedKeyIsWrittenBackWhenUnloaded) {
  TOURegistry reg;
  Open(reg, "SOFTWARE\\Source");
  reg.WriteString("Name", "source");
  const std::string hive = root_.File("loaded.hive");
  ASSERT_TRUE(reg.SaveKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Source", hive));

  // LoadKey attaches the hive under a name below the open key, so SOFTWARE has to be open for it
  // to appear as SOFTWARE\Loaded. UnLoadKey takes the full path instead.
  Open(reg, "SOFTWARE");
  ASSERT_TRUE(reg.LoadKey("Loaded", hive));
  EXPECT_FALSE(reg.LoadKey("Loaded", hive));  // already there
  Open(reg, "SOFTWARE\\Loaded");
  EXPECT_EQ(reg.ReadString("Name"), "source");
  reg.WriteString("Added", "while loaded");
  // Closed first, so that this object holds no key inside the hive while it is unloaded.
  reg.CloseKey();

  EXPECT_FALSE(reg.UnLoadKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Source"));  // never loaded
  ASSERT_TRUE(reg.UnLoadKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Loaded"));
  EXPECT_FALSE(reg.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Loaded"));
  // Source never held "Added" itself, so finding it there after the restore proves that unloading
  // wrote the change to the hive file.
  ASSERT_TRUE(reg.RestoreKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Source", hive));
  Open(reg, "SOFTWARE\\Source");
  EXPECT_EQ(reg.ReadString("Added"), "while loaded");
}

}  // namespace
}  // namespace quorlen
