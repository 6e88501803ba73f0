// Settings files parsed once per change: an unchanged file is not read again,
// and every change on disk is seen by the next read, however it was made.
#include "platform/ini_file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_io.h"
#include "platform/ini_file.h"
#include "platform/safe_file.h"
#include "platform/settings_pass.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Sets the file's modification time to `secondsAgo` before now, so that the
// file counts as long unchanged.
void SetAge(const std::string& path, int secondsAgo) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes over the file's bytes in place: same inode, and here the same size.
void OverwriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, bytes));
  ::close(fd);
}

// Every kind of change another program makes to a settings file, one after
// the other, and the value each leaves.
struct TChange {
  const char* what;
  void (*change)(const std::string& path);
  const char* value;
};
const TChange kChanges[] = {
    // Same size and inode, another modification time.
    {"in place, same size", [](const std::string& p) { OverwriteInPlace(p, "[S]\r\nK=2\r\n"); SetAge(p, 1800); }, "2"},
    // A new inode under the name, with the old file's age.
    {"atomic replace", [](const std::string& p) { ASSERT_TRUE(WriteFileAtomic(p, "[S]\r\nK=3\r\n")); SetAge(p, 3600); },
     "3"},
    // Changed again at once, its time set back: only its text tells.
    {"just changed", [](const std::string& p) { OverwriteInPlace(p, "[S]\r\nK=4\r\n"); }, "4"},
    {"same second", [](const std::string& p) { OverwriteInPlace(p, "[S]\r\nK=5\r\n"); }, "5"},
    {"deleted", [](const std::string& p) { ::unlink(p.c_str()); }, "missing"},
    {"back", [](const std::string& p) { ASSERT_TRUE(WriteFileAtomic(p, "[S]\r\nK=6\r\n")); }, "6"},
};

std::string Value(const std::string& path) { return TMemIniFile(path).ReadString("S", "K", "missing"); }

class IniFileCacheTest : public TempRootTest {
 protected:
  IniFileCacheTest() : path_(root_.File("s.ini")) {
    root_.Write("s.ini", "[S]\r\nK=1\r\n");
    SetAge(path_, 3600);
  }
  std::string path_;
};

TEST_F(IniFileCacheTest, AnUnchangedFileIsReadOnce) {
  EXPECT_EQ(Value(path_), "1");
  const std::uint64_t reads = IniFileReads();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Value(path_), "1");
  EXPECT_EQ(IniFileReads(), reads);
}

TEST_F(IniFileCacheTest, EveryKindOfChangeIsSeenByTheNextRead) {
  EXPECT_EQ(Value(path_), "1");
  for (const TChange& c : kChanges) {
    c.change(path_);
    EXPECT_EQ(Value(path_), c.value) << c.what;
  }
}

// Settings may lie where others write: only a regular file of a sane size is
// read. Anything else is told once, naming the file, and what was read before
// stays in force; a FIFO is never waited on.
TEST_F(IniFileCacheTest, OnlyARegularFileIsReadAndARefusedOneKeepsTheSettingsHad) {
  std::vector<std::string> told;
  SetSettingsProblemSink([&told](const std::string& text) { told.push_back(text); });
  const std::string other = root_.File("other.ini");
  root_.Write("other.ini", "[S]\r\nK=linked\r\n");
  struct Case {
    const char* what;
    void (*put)(const std::string& path, const std::string& other);
    const char* reason;
  };
  const Case hostile[] = {
      {"link", [](const std::string& p, const std::string& o) { ASSERT_EQ(::symlink(o.c_str(), p.c_str()), 0); },
       "link"},
      {"fifo", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"folder", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
       "not a regular file"},
      {"oversize",
       [](const std::string& p, const std::string&) {
         ASSERT_TRUE(WriteFileAtomic(p, "[S]\r\nK=big\r\n" + std::string(kMaxSettingsBytes, ';')));
       },
       "larger than"},
  };
  for (const Case& c : hostile) {
    SCOPED_TRACE(c.what);
    told.clear();
    EXPECT_EQ(Value(path_), "1");
    ASSERT_EQ(::unlink(path_.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(path_, "[S]\r\nK=1\r\n"));
    EXPECT_EQ(Value(path_), "1");
    ASSERT_EQ(::rename(path_.c_str(), (path_ + ".kept").c_str()), 0);
    c.put(path_, other);
    EXPECT_EQ(Value(path_), "1");
    EXPECT_EQ(Value(path_), "1");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(path_), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(c.reason), std::string::npos) << told[0];
    // Put right, the file is read again and a later problem told again.
    ::rmdir(path_.c_str());
    ::unlink(path_.c_str());
    ASSERT_EQ(::rename((path_ + ".kept").c_str(), path_.c_str()), 0);
  }
  // A refused file with nothing read before gives the defaults.
  ASSERT_EQ(::mkfifo(root_.File("fresh.ini").c_str(), 0600), 0);
  EXPECT_EQ(Value(root_.File("fresh.ini")), "missing");
  // Valid files, up to the limit, empty and without a section.
  const struct {
    std::string text;
    const char* value;
  } valid[] = {{"", "missing"},
               {"K=loose\r\n", "missing"},
               {"[S]\nK=\n", ""},
               {"[S]\r\nK=7\r\n" + std::string(kMaxSettingsBytes - 10, ';'), "7"}};
  told.clear();
  for (const auto& v : valid) {
    ASSERT_TRUE(WriteFileAtomic(path_, v.text));
    EXPECT_EQ(Value(path_), v.value) << v.text.substr(0, 20);
  }
  EXPECT_TRUE(told.empty());
  SetSettingsProblemSink(nullptr);
}

TEST_F(IniFileCacheTest, ASaveIsSeenByAnotherObjectAndTheSaversChangesStayItsOwn) {
  TMemIniFile reader(path_);
  TMemIniFile writer(path_);
  writer.WriteString("S", "K", "saved");
  // Not saved yet: nobody else sees it, the cached copy is not changed.
  EXPECT_EQ(Value(path_), "1");
  EXPECT_EQ(reader.ReadString("S", "K", ""), "1");
  ASSERT_TRUE(writer.UpdateFile());
  EXPECT_EQ(Value(path_), "saved");
  EXPECT_EQ(reader.ReadString("S", "K", ""), "1");  // loaded before the save
  reader.Reload();
  EXPECT_EQ(reader.ReadString("S", "K", ""), "saved");
  // A change after the save is the writer's alone until it saves again.
  writer.WriteString("S", "K", "later");
  EXPECT_EQ(Value(path_), "saved");
  EXPECT_EQ(root_.Read("s.ini"), "[S]\r\nK=saved\r\n\r\n");
}

// What a file reads as when written back: order, comments, unknown keys and
// the first spelling of a name kept; a repeated section is one section, a
// repeated key keeps its last value.
TEST_F(TempRootTest, IniFilesAreWrittenBackAsTheyWereRead) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"", ""},
      {"; top\r\n[A]\r\nk=1\r\n", "; top\r\n[A]\r\nk=1\r\n\r\n"},
      {"[A]\nk=1\n[B]\nx=2\n[a]\nK=3\nj=4\n", "[A]\r\nk=3\r\nj=4\r\n\r\n[B]\r\nx=2\r\n\r\n"},
      {"[A]\r\n; note=1\r\n junk line \r\nKey = v \r\n\r\nkEY=w\r\n", "[A]\r\n; note=1\r\n junk line \r\nKey=w\r\n\r\n"},
      {"[ Sp ]\r\n=x\r\n[sp]\r\na=b=c\r\n", "[Sp]\r\n=x\r\na=b=c\r\n\r\n"},
  };
  for (const Case& c : cases) {
    root_.Write("t.ini", c.text);
    const TMemIniFile ini(root_.File("t.ini"));
    EXPECT_EQ(ini.ToText(), c.written) << c.text;
  }
}

TEST_F(TempRootTest, AThousandSectionsAreReadAndWrittenBackWhole) {
  std::string text;
  std::string written;
  for (int i = 1; i <= 1000; ++i) {
    const std::string n = std::to_string(i);
    text += "[Merchant" + n + "]\r\nID=" + n + "\r\nFolder=C:\\T\\" + n + "\r\n";
    written += "[Merchant" + n + "]\r\nID=" + n + "\r\nFolder=C:\\T\\" + n + "\r\n\r\n";
  }
  root_.Write("big.ini", text);
  TMemIniFile ini(root_.File("big.ini"));
  EXPECT_EQ(ini.ReadString("MERCHANT1000", "folder", ""), "C:\\T\\1000");
  EXPECT_EQ(ini.ReadString("merchant500", "ID", ""), "500");
  EXPECT_EQ(ini.ReadSections().size(), 1000u);
  EXPECT_EQ(ini.ToText(), written);
  ini.EraseSection("Merchant2");
  ini.DeleteKey("Merchant3", "ID");
  EXPECT_FALSE(ini.SectionExists("merchant2"));
  EXPECT_EQ(ini.ReadString("Merchant3", "Folder", ""), "C:\\T\\3");
  EXPECT_EQ(ini.ReadString("Merchant3", "ID", "none"), "none");
  EXPECT_EQ(ini.ReadString("Merchant4", "ID", ""), "4");
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// Within a pass of the request loop a settings file is looked at once and a
// path mapped once; an edit on disk is seen by the first pass that begins a
// look's time later, and this process's own saves at once.
TEST_F(TempRootTest, APassLooksAtEachSettingsFileOnceAndALaterPassSeesAnEdit) {
  const std::string path = root_.File("TWL/DezOri.INI");
  root_.Write("TWL/DezOri.INI", "[SETUP]\nVALUE=1\n");
  {
    TSettingsPass pass;
    EXPECT_EQ(TMemIniFile(path).ReadString("SETUP", "VALUE", ""), "1");
    root_.Write("TWL/DezOri.INI", "[SETUP]\nVALUE=2\n");
    EXPECT_EQ(TMemIniFile(path).ReadString("SETUP", "VALUE", ""), "1");
    // A folder found missing is not looked for again within the pass.
    EXPECT_EQ(MapPath("C:\\Later\\x.ini"), root_.File("Later/x.ini"));
    root_.Write("LATER/x.ini", "");
    EXPECT_EQ(MapPath("C:\\Later\\x.ini"), root_.File("Later/x.ini"));
    // Its own save is seen at once.
    TMemIniFile saved(path);
    saved.WriteString("SETUP", "VALUE", "3");
    ASSERT_TRUE(saved.UpdateFile());
    EXPECT_EQ(TMemIniFile(path).ReadString("SETUP", "VALUE", ""), "3");
  }
  root_.Write("TWL/DezOri.INI", "[SETUP]\nVALUE=4\n");
  TSettingsPass::AgeLooksForTesting(kSettingsLookLasts);
  {
    TSettingsPass pass;
    EXPECT_EQ(TMemIniFile(path).ReadString("SETUP", "VALUE", ""), "4");
    EXPECT_EQ(MapPath("C:\\Later\\x.ini"), root_.File("LATER/x.ini"));
  }
  // Without a pass, every read looks afresh.
  root_.Write("TWL/DezOri.INI", "[SETUP]\nVALUE=5\n");
  EXPECT_EQ(TMemIniFile(path).ReadString("SETUP", "VALUE", ""), "5");
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// Passes that begin within a look's time of another pass's look at a file, on
// any thread, take what it found without asking the system until the change
// notifications tell of a change: every kind of change is seen by the next
// pass. One they cannot tell (a writer that has not closed the file yet) is
// seen by the first pass a look's time later.
TEST_F(IniFileCacheTest, PassesTakeAnEarlierLookUntilAChangeIsToldOrALooksTimeIsOver) {
  const auto inPass = [&] {
    const TSettingsPass pass;
    return Value(path_);
  };
  EXPECT_EQ(inPass(), "1");
  const int writer = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(WriteAll(writer, "[S]\r\nK=9\r\n"));
  const std::uint64_t reads = IniFileReads();
  EXPECT_EQ(inPass(), "1");
  std::thread other([&] { EXPECT_EQ(inPass(), "1"); });
  other.join();
  EXPECT_EQ(IniFileReads(), reads);
  TSettingsPass::AgeLooksForTesting(kSettingsLookLasts);
  EXPECT_EQ(inPass(), "9");
  ::close(writer);
  for (const TChange& c : kChanges) {
    SCOPED_TRACE(c.what);
    c.change(path_);
    // A file found gone reads as it was for the one pass that found it (its
    // folder may have been renamed: the next pass maps its path afresh).
    if (std::string(c.value) == "missing") {
      EXPECT_EQ(inPass(), "5");
    }
    EXPECT_EQ(inPass(), c.value);
  }
  SetAge(path_, 3600);
  EXPECT_EQ(inPass(), "6");
  // Nothing changed since: the passes that follow take the last look.
  const std::uint64_t after = IniFileReads();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(inPass(), "6");
  EXPECT_EQ(IniFileReads(), after);
}

// A settings file whose folder is missing is watched through the folder
// above it: the folder, and then the file, made by another program are seen
// by the next pass.
TEST_F(TempRootTest, AFileMadeWhereItsFolderWasMissingIsSeenByTheNextPass) {
  const std::string path = root_.File("FZ/FZCOM.INI");
  const auto inPass = [&] {
    const TSettingsPass pass;
    return Value(path);
  };
  EXPECT_EQ(inPass(), "missing");
  EXPECT_EQ(inPass(), "missing");
  ASSERT_TRUE(ForceDirectories(root_.File("FZ")));
  EXPECT_EQ(inPass(), "missing");
  root_.Write("FZ/FZCOM.INI", "[S]\r\nK=1\r\n");
  SetAge(path, 3600);
  EXPECT_EQ(inPass(), "1");
}

// The spelling of a settings file's folder is remembered across passes; a
// pass that finds the file missing under it (the folder renamed) keeps what
// was read and maps the path again at once.
TEST_F(TempRootTest, ASettingsFileWhoseFolderIsRenamedIsReadUnderItsNewSpelling) {
  root_.Write("Quorlen/QorlnSrv.ini", "[S]\r\nK=1\r\n");
  SetAge(root_.File("Quorlen/QorlnSrv.ini"), 3600);
  const std::string given = "C:\\QUORLEN\\qorlnsrv.ini";
  const auto inPass = [&] {
    const TSettingsPass pass;
    const std::string first = Value(MapPath(given));
    return first + "," + Value(MapPath(given));
  };
  EXPECT_EQ(inPass(), "1,1");
  // Half a look's time on, the path is looked up again (a caller that found
  // its file missing), the file not.
  TSettingsPass::AgeLooksForTesting(kSettingsLookLasts / 2);
  {
    const TSettingsPass pass;
    EXPECT_EQ(MapPathNow(given), root_.File("Quorlen/QorlnSrv.ini"));
  }
  ASSERT_EQ(::rename(root_.File("Quorlen").c_str(), root_.File("quorlen").c_str()), 0);
  root_.Write("quorlen/QorlnSrv.ini", "[S]\r\nK=2\r\n");
  SetAge(root_.File("quorlen/QorlnSrv.ini"), 3600);
  TSettingsPass::AgeLooksForTesting(kSettingsLookLasts / 2 + std::chrono::milliseconds(1));
  // The old spelling still serves; the file is gone under it.
  EXPECT_EQ(inPass(), "1,2");
  EXPECT_EQ(inPass(), "2,2");
  EXPECT_EQ(MapPath(given), root_.File("quorlen/QorlnSrv.ini"));
}

}  // namespace
}  // namespace quorlen
