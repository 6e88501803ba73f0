/*
 * Exercises a registry kept in ini files, one per root with a section per key, and the desktop
 * autostart entries that follow the values of the Run key. Keys come from Create or Open with an
 * access mask, and calls on them report 0 or an errno code such as ENOENT or EACCES. The tests
 * look at both sides: what the key object returns and what stands in the files below the temporary
 * root.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_root.h"
#include "platform/xdg_autostart.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Opens the key if it exists and creates it if not, so repeated calls reach the same stored
// values. The error code is dropped; a caller sees failure only as a null pointer.
std::unique_ptr<TRegistryKey> MakeKey(const std::string& path, std::uint32_t access = reg_access::AllAccess) {
  bool created = false;
  int error = 0;
  return TRegistryKey::Create(TRegistryRoot::LocalMachine, path, access, {}, created, error);
}

TEST_F(TempRootTest, RegistryKeepsKeysAsSectionsOfOneFilePerRoot) {
  bool created = false;
  int error = 0;
  auto key = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen", reg_access::AllAccess, {},
                                  created, error);
  ASSERT_TRUE(key);
  EXPECT_TRUE(created);
  ASSERT_EQ(key->SetValue("INSTALLDIR", "/opt/quorlen"), 0);

  const std::string text = root_.Read("registry/HKEY_LOCAL_MACHINE.ini");
  EXPECT_NE(text.find("[SOFTWARE\\Quorlen]\r\nINSTALLDIR=/opt/quorlen\r\n"), std::string::npos) << text;
  EXPECT_TRUE(TRegistryKey::KeyExists(TRegistryRoot::LocalMachine, "software"));  // parent made too
  EXPECT_FALSE(TRegistryKey::KeyExists(TRegistryRoot::CurrentUser, "SOFTWARE\\Quorlen"));

  // Key and value names compare without case.
  auto again = TRegistryKey::Open(TRegistryRoot::LocalMachine, "software\\QUORLEN\\", reg_access::Read, error);
  ASSERT_TRUE(again);
  std::string data;
  EXPECT_EQ(again->QueryValue("installdir", data), 0);
  EXPECT_EQ(data, "/opt/quorlen");
  EXPECT_EQ(again->QueryValue("Version", data), ENOENT);

  // Create on an existing key, here in other case, opens it and says so by setting created to
  // false.
  auto reopened = TRegistryKey::Create(TRegistryRoot::LocalMachine, "SOFTWARE\\QUORLEN", reg_access::AllAccess,
                                       {}, created, error);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(created);
}

TEST_F(TempRootTest, RegistryKeepsNamesAndDataAnIniLineCouldNotHold) {
  auto key = MakeKey("SOFTWARE\\Odd");
  ASSERT_TRUE(key);
  // Each pair holds something with a meaning in an ini line: an empty name, "=" in a name, percent
  // signs, outer blanks, comment and section marks, a line break. "@" stands beside the empty name
  // to show that the two stay separate values.
  const std::pair<std::string, std::string> values[] = {
      {"", "default value"},
      {"a=b", "x=y"},
      {"100%", "%SystemRoot%\\x"},
      {"  padded  ", "  padded data\t"},
      {";not a comment", "[not a section]"},
      {"@", "two\r\nlines"},
  };
  for (const auto& [name, data] : values) ASSERT_EQ(key->SetValue(name, data), 0) << name;
  std::vector<std::pair<std::string, std::string>> read;
  ASSERT_EQ(key->EnumValues(read), 0);
  // Must stop the test on a mismatch, since the loop indexes values by the size of read.
  ASSERT_EQ(read.size(), std::size(values));
  for (size_t i = 0; i < read.size(); ++i) {
    // Values come back in the order they were set, not sorted by name.
    EXPECT_EQ(read[i], values[i]);
  }
  EXPECT_EQ(key->DeleteValue("A=B"), 0);
  EXPECT_EQ(key->DeleteValue("a=b"), ENOENT);
}

TEST_F(TempRootTest, RegistryHonoursTheAccessAKeyWasOpenedWith) {
  auto writer = MakeKey("SOFTWARE\\Quorlen");
  ASSERT_TRUE(writer);
  ASSERT_EQ(writer->SetValue("Version", "6"), 0);
  int error = 0;
  auto reader = TRegistryKey::Open(TRegistryRoot::LocalMachine, "SOFTWARE\\Quorlen", reg_access::Read, error);
  ASSERT_TRUE(reader);
  // The value exists, so EACCES can only come from the Read access of this handle.
  EXPECT_EQ(reader->SetValue("Version", "7"), EACCES);
  EXPECT_EQ(reader->DeleteValue("Version"), EACCES);
  auto none = TRegistryKey::Open(TRegistryRoot::LocalMachine, "SOFTWARE\\Missing", reg_access::Read, error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, ENOENT);
}

TEST_F(TempRootTest, RegistryWritersInSeveralProcessesLoseNothing) {
  ASSERT_TRUE(MakeKey("SOFTWARE\\Shared"));
  constexpr int kWriters = 4;
  constexpr int kValues = 15;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it never runs the fixture's TearDown on the folder it
    // shares with its parent. Its failures reach the parent only as exit status 1.
    if (child == 0) {
      auto key = MakeKey("SOFTWARE\\Shared");
      int failures = key ? 0 : 1;
      for (int v = 0; key && v < kValues; ++v) {
        // Names differ between writers, such as w0v3 and w2v3, so no write replaces another. A
        // writer that saved the file from a stale copy would drop values, and the final count
        // would fall below 4 * 15 = 60.
        failures += key->SetValue("w" + std::to_string(w) + "v" + std::to_string(v), "x") != 0;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::pair<std::string, std::string>> values;
  ASSERT_EQ(MakeKey("SOFTWARE\\Shared")->EnumValues(values), 0);
  EXPECT_EQ(values.size(), static_cast<size_t>(kWriters * kValues));
}

TEST_F(TempRootTest, RunKeyValuesAreMirroredAsAutostartEntries) {
  auto run = MakeKey(kRunKeyPath);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->SetValue("ORVMonitor", "/opt/quorlen/bin/QorlnSrv"), 0);
  const std::string entry = AutostartEntryPath("ORVMonitor");
  // rfind from position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(entry.rfind(root_.Path() + "/.config/autostart/", 0), 0u) << entry;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(entry, text));
  EXPECT_NE(text.find("Exec=\"/opt/quorlen/bin/QorlnSrv\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos);

  // The other case still finds the value, and its entry file goes with it.
  ASSERT_EQ(run->DeleteValue("orvmonitor"), 0);
  EXPECT_FALSE(FileExists(entry));

  // Other keys are not mirrored.
  ASSERT_EQ(MakeKey("SOFTWARE\\Quorlen")->SetValue("ORVMonitor", "/x"), 0);
  EXPECT_FALSE(FileExists(entry));
}

TEST_F(TempRootTest, AutostartEntryQuotesTheProgramAndKeepsNamesInTheFolder) {
  ASSERT_TRUE(WriteAutostartEntry("../evil name", "/opt/my \"q\" $HOME\\x 100%"));
  const std::string entry = AutostartEntryPath("../evil name");
  EXPECT_EQ(entry.rfind(AutostartFolder() + "/quorlen-", 0), 0u);
  EXPECT_EQ(entry.find("/../"), std::string::npos);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(entry, text));
  EXPECT_NE(text.find("Exec=\"/opt/my \\\\\"q\\\\\" \\\\$HOME\\\\\\\\x 100%%\"\n"), std::string::npos) << text;
  EXPECT_TRUE(RemoveAutostartEntry("../evil name"));
  // Removing an entry that is already gone counts as success.
  EXPECT_TRUE(RemoveAutostartEntry("../evil name"));
}

}  // namespace
}  // namespace quorlen
