/*
 * Checks how an update definition text becomes a list of offered files and release notes, and how
 * the installed version is found. Tests store the version in the registry under a temporary root,
 * write the definition text and a stand-alone server program there, and then build a
 * DefinitionFile from the two paths. The version's major number picks the first section, whose
 * upgrade key may lead on to another, and the current release's section joins on request. For
 * majors 1 to 3 the full version is searched for in the program's bytes, so the tests depend on
 * which bytes were written last.
 */
#include "tools/maintenance/definition_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/system/ou_reg.h"
#include "common/system/system_helpers.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

// Lays out registry value, server program and definition file in a temporary root. The product key
// is missing until SetProductValue creates it, which MissingProductKeyIsRaised relies on.
class DefinitionFileTest : public TempRootTest {
 protected:
  // Creates the product key when it is absent. The assertion leaves this helper alone when it
  // fails: the failure is recorded, but the calling test runs on.
  void SetProductValue(const std::string& name, const std::string& value) {
    TOUReg reg;
    reg.SetKey("SOFTWARE\\Quorlen");
    ASSERT_TRUE(reg.OpenKey(true));
    reg.WriteString(name, value);
  }
  // The server program the installed version of majors 1 to 3 is searched in.
  std::string Program(const std::string& bytes) {
    // One path serves all calls, so a later call replaces the bytes an earlier one wrote.
    root_.Write("bin/QorlnSrv", bytes);
    return root_.File("bin/QorlnSrv");
  }
  // The server program is written empty, so a registry version of major 1 to 3 finds no mark in
  // it. Tests of those majors build their DefinitionFile directly instead.
  DefinitionFile Read(const std::string& text, bool includeCurrent = false) {
    root_.Write("QVUpgradeInfo.upd", text);
    return DefinitionFile(root_.File("QVUpgradeInfo.upd"), includeCurrent, Program(""));
  }
  static std::vector<std::string> Names(const DefinitionFile& file) {
    std::vector<std::string> names;
    for (int i = 0; i < file.Count; ++i) names.push_back(file.GetFileName(i));
    return names;
  }
};

// A version section with the given files (name|description|size each).
std::string Section(const std::string& name, const std::string& version, const std::string& upgrade,
                    const std::string& comments, const std::vector<std::string>& files) {
  // An empty `upgrade` leaves the key out altogether, which the reader treats differently from the
  // value NONE.
  std::string text = "[" + name + "]\r\nVERSION=" + version + "\r\n";
  if (!upgrade.empty()) text += "MAJOR_UPGRADE_VERSION=" + upgrade + "\r\n";
  text += "UPGRADE_COMMENTS=" + comments + "\r\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string n = "FILE" + std::to_string(i + 1) + "_";
    // The first and the last bar split the text, so each entry needs two. In "a.zip|Server|1 MB"
    // they stand at 5 and 12, which gives the name "a.zip", the six characters "Server" and the
    // size "1 MB".
    const size_t a = files[i].find('|'), b = files[i].rfind('|');
    text += n + "FILENAME=" + files[i].substr(0, a) + "\r\n" + n + "DESCRIPTION=" + files[i].substr(a + 1, b - a - 1) +
            "\r\n" + n + "SIZE=" + files[i].substr(b + 1) + "\r\n";
  }
  return text;
}

// With 6.1.2 installed the search starts at VERSION6, whose files are offered if its version is
// newer. The upgrade key then names the next section by number, and that one is offered without
// comparing versions: 7 leads to VERSION7 even though it says 1.0.
TEST_F(DefinitionFileTest, OffersTheUpdatesOfTheInstalledLine) {
  SetProductValue("Version", "6.1.2");
  const std::string general = "[GENERAL]\r\nCURRENT_VERSION=6.2\r\n";
  // CURRENT_VERSION=6.2 makes this the current release's section, which takes part when
  // includeCurrent is true and then comes after the others.
  const std::string current = Section("VERSION6.2", "6.2.0B1", "", "Beta", {"beta.zip|Beta build|9 MB"});
  struct Case {
    const char* what;
    std::string text;
    bool includeCurrent;
    std::vector<std::string> names;
    std::string notes;
  };
  // A missing upgrade key reads as empty, not as NONE, so the section looked up is VERSION without
  // a number. If that is absent too, an empty version and an empty comment still make the note " -
  // ".
  const Case cases[] = {
      {"newer release offered",
       general + Section("VERSION6", "6.1.3", "NONE", "Fixes", {"a.zip|Server|1 MB", "b.zip|Client|2 MB"}), false,
       {"a.zip", "b.zip"}, "6.1.3 - Fixes"},
      {"equal release, no upgrade", general + Section("VERSION6", "6.1.2", "NONE", "Fixes", {"a.zip|A|1"}), false,
       {}, ""},
      {"none in lower case", Section("VERSION6", "6.1.2", "none", "x", {"a.zip|A|1"}), false, {}, ""},
      {"none in mixed case", Section("VERSION6", "6.1.2", "NoNe", "x", {"a.zip|A|1"}), false, {}, ""},
      {"no upgrade key and no section VERSION", Section("VERSION6", "6.1.2", "", "x", {"a.zip|A|1"}), false, {},
       " - "},
      {"no upgrade key reads the section VERSION",
       Section("VERSION6", "6.1.2", "", "x", {}) + Section("VERSION", "5.0", "", "Old", {"old.zip|Old|1"}), false,
       {"old.zip"}, "5.0 - Old"},
      {"upgrade offered whatever its number",
       Section("VERSION6", "6.1.2", "7", "x", {}) + Section("VERSION7", "1.0", "", "Seven", {"seven.zip|7|1"}), false,
       {"seven.zip"}, "1.0 - Seven"},
      {"sections and keys without case",
       "[version6]\r\nversion=6.1.3\r\nmajor_upgrade_version=NONE\r\nfile1_filename=a.zip\r\n", false, {"a.zip"},
       "6.1.3 - "},
      {"current left out", general + current + Section("VERSION6", "6.1.2", "NONE", "x", {}), false, {}, ""},
      {"current included", general + current + Section("VERSION6", "6.1.2", "NONE", "x", {}), true, {"beta.zip"},
       "6.2.0B1 - Beta"},
      {"a name listed once, with case",
       general + current + Section("VERSION6", "6.1.3", "NONE", "x", {"beta.zip|First|1", "Beta.zip|Other|2"}),
       true, {"beta.zip", "Beta.zip"}, "6.1.3 - x\n6.2.0B1 - Beta"},
  };
  for (const Case& c : cases) {
    const DefinitionFile file = Read(c.text, c.includeCurrent);
    EXPECT_EQ(file.InstalledVersion, "6.1.2");
    EXPECT_EQ(Names(file), c.names) << c.what;
    EXPECT_EQ(file.Notes, c.notes) << c.what;
  }
}

// The name "a" stands in VERSION6 and VERSION7; the entry met first keeps its version, description
// and size, and the second is dropped. That leaves 3 + 2 + 3 = 8 entries, with "d" from VERSION7
// at index 3.
TEST_F(DefinitionFileTest, EntriesKeepTheFirstSectionsTexts) {
  SetProductValue("Version", "6.1.2");
  const DefinitionFile file =
      Read("[GENERAL]\r\nCURRENT_VERSION=8\r\n" +
               Section("VERSION6", "6.1.3", "7", "six", {"a|A6|1", "b|B6|2", "c|C6|3"}) +
               Section("VERSION7", "7.0", "", "seven", {"a|A7|9", "d|D7|4", "e|E7|5"}) +
               Section("VERSION8", "8.0", "", "eight", {"f|F8|6", "g|G8|7", "h|H8|8"}),
           true);
  EXPECT_EQ(Names(file), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(file.GetVersion(0), "6.1.3");
  EXPECT_EQ(file.GetDescription(0), "A6");
  EXPECT_EQ(file.GetFileSize(0), "1");
  EXPECT_EQ(file.GetVersion(3), "7.0");
  EXPECT_EQ(file.GetDescription(7), "H8");

  // Without a repeated name three sections of three files give nine entries, so all of them still
  // fit the slots.
  const DefinitionFile nine =
      Read("[GENERAL]\r\nCURRENT_VERSION=8\r\n" + Section("VERSION6", "6.1.3", "7", "", {"a|1|1", "b|1|1", "c|1|1"}) +
               Section("VERSION7", "7.0", "", "", {"d|1|1", "e|1|1", "f|1|1"}) +
               Section("VERSION8", "8.0", "", "", {"g|1|1", "h|1|1", "i|1|1"}),
           true);
  EXPECT_EQ(nine.Count, 9);
}

// The names f0 to f11 all differ, so the slot limit and not the check for repeated names ends the
// list. Index 9 is the tenth slot, and the calls after it change nothing and raise nothing.
TEST_F(DefinitionFileTest, AddEntriesStopsAtTenSlots) {
  SetProductValue("Version", "6.1.2");
  DefinitionFile file = Read("");
  for (int i = 0; i < 12; ++i) file.AddEntries("1", "f" + std::to_string(i), "d", "s");
  file.AddEntries("1", "", "d", "s");
  EXPECT_EQ(file.Count, DefinitionFile::kSlots);
  EXPECT_EQ(file.GetFileName(9), "f9");
}

// The limit applies to the value read from the file, so the "6.1.3 - " put before it comes on top.
// A newer section without files still gives its note.
TEST_F(DefinitionFileTest, LongValuesAreCut) {
  SetProductValue("Version", "6.1.2");
  const DefinitionFile file = Read(Section("VERSION6", "6.1.3", "NONE", std::string(3000, 'c'), {}));
  EXPECT_EQ(file.Notes, "6.1.3 - " + std::string(DefinitionFile::kValueLimit, 'c'));
}

TEST_F(DefinitionFileTest, InstalledVersionOfEarlyMajorsIsFoundInTheServerProgram) {
  // 65534 filler bytes put the "2." of "2.0.7" at the end of the first 64 KiB and the "0.7" at the
  // start of the next.
  std::string blocks(64 * 1024 - 2, 'x');  // a mark across two read blocks
  struct Case {
    const char* what;
    std::string registry;
    std::string program;
    std::string version;
  };
  // Texts holding a NUL are given with their length, since a plain literal would end there:
  // "abc2.0.4", the NUL and "2.0.9" make 14 bytes, and the first mark wins. That literal is in two
  // parts because \0 followed directly by 2 would be read as one octal escape. A mark the file
  // ends right behind gives no version.
  const Case cases[] = {
      {"major 2 takes five bytes", "2", std::string("abc2.0.4\0" "2.0.9", 14), "2.0.4"},
      {"major 1 takes six bytes", "1", "zz1.1.12zz", "1.1.12"},
      {"up to the first NUL", "3", std::string("3.0.\0xyz", 8), "3.0."},
      {"at the end of the file", "3", "..3.0", ""},
      {"mark across blocks", "2", blocks + "2.0.7" + blocks, "2.0.7"},
      {"no mark", "2", "1.1.12", ""},
      {"major 4 on is the registry's", "6.1.2", "2.0.4", "6.1.2"},
      {"absent", "", "2.0.4", ""},
      {"not a number", "six", "2.0.4", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstalledVersionFrom(c.registry, Program(c.program)), c.version) << c.what;
  }
  // Major 6 needs nothing from the program, so its absence does not matter. An empty registry
  // version has no mark to look for, yet a missing program still raises.
  EXPECT_EQ(InstalledVersionFrom("6", root_.File("bin/none")), "6");
  EXPECT_THROW(InstalledVersionFrom("2", root_.File("bin/none")), EQuorlenError);
  EXPECT_THROW(InstalledVersionFrom("", root_.File("bin/none")), EQuorlenError);
}

// The installation makes the server program root's and readable by root
// alone: the checker of an ordinary user, which looks for no mark in it,
// still finds the installed version; a mark to look for needs its bytes.
TEST_F(DefinitionFileTest, TheServerProgramIsReadOnlyWhereAMarkIsLookedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to look as an ordinary user";
  const std::string program = Program("2.0.4");
  // Mode 0711 lets other users pass through the folders by name; on the program itself it
  // withholds reading from them.
  for (const std::string& path : {root_.Path(), root_.File("bin")}) ASSERT_EQ(::chmod(path.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(program.c_str(), 0711), 0);
  const uid_t user = testing::MadeUpId(61990);
  // Turns the outcome into a number: 0 for an empty version, 1 for a version found, 2 for an error
  // raised.
  const auto versionAsUser = [&](const std::string& registry) {
    return testing::AsUser(user, {static_cast<gid_t>(user)}, [&] {
      try {
        return InstalledVersionFrom(registry, program).empty() ? 0 : 1;
      } catch (const EQuorlenError&) {
        return 2;
      }
    });
  };
  EXPECT_EQ(versionAsUser(""), 0);
  EXPECT_EQ(versionAsUser("six"), 0);
  // Major 2 has to be searched for, and this user cannot open the program to read it; root, in the
  // next check, finds 2.0.4 in the same file.
  EXPECT_EQ(versionAsUser("2"), 2);
  EXPECT_EQ(InstalledVersionFrom("2", program), "2.0.4");
}

// A registry version that is no number leaves the installed version empty and selects the section
// VERSION-1. With "2" the full version comes from the program, and 2.0.5 is offered because it is
// newer than the 2.0.4 found there.
TEST_F(DefinitionFileTest, RegistryVersionDecidesTheFirstSection) {
  const std::string text = Section("VERSION-1", "1.0", "NONE", "first", {"one.zip|1|1"}) +
                           Section("VERSION2", "2.0.5", "NONE", "two", {"two.zip|2|2"});
  SetProductValue("Version", "x");
  DefinitionFile empty = Read(text);
  EXPECT_EQ(empty.InstalledVersion, "");
  EXPECT_EQ(Names(empty), (std::vector<std::string>{"one.zip"}));

  SetProductValue("Version", "2");
  root_.Write("QVUpgradeInfo.upd", text);
  const DefinitionFile two(root_.File("QVUpgradeInfo.upd"), false, Program(std::string("..2.0.4\0", 9)));
  EXPECT_EQ(two.InstalledVersion, "2.0.4");
  EXPECT_EQ(Names(two), (std::vector<std::string>{"two.zip"}));
  // The raw registry value stays "2"; the 2.0.4 found in the program is not written back.
  EXPECT_EQ(DefinitionFile::ReadRegistryVersion(), "2");
}

TEST_F(DefinitionFileTest, MissingProductKeyIsRaised) {
  root_.Write("QVUpgradeInfo.upd", "");
  // The plus turns both lambdas into plain function pointers of one type, which the braced list
  // needs.
  for (const auto& call : {+[] { DefinitionFile::ReadRegistryVersion(); }, +[] { GetInstallDir(); }}) {
    try {
      call();
      ADD_FAILURE() << "nothing raised";
    } catch (const EQuorlenError& e) {
      EXPECT_STREQ(e.what(), "Insufficient Criteria: ReadString");
    }
  }
  // The constructor reads the same key and lets the error through to its caller.
  EXPECT_THROW(DefinitionFile(root_.File("QVUpgradeInfo.upd"), false, Program("")), EQuorlenError);
}

// An INSTALLDIR that is present but empty counts as not set and gives the fallback below the root;
// a trailing slash is taken off a value that is set.
TEST_F(DefinitionFileTest, InstallDirFromTheRegistryOrTheFallback) {
  SetProductValue("INSTALLDIR", "");
  EXPECT_EQ(GetInstallDir(), InstallDir());
  EXPECT_EQ(GetInstallDir(), root_.Path() + "/Quorlen");
  SetProductValue("INSTALLDIR", "/srv/quorlen/");
  EXPECT_EQ(GetInstallDir(), "/srv/quorlen");
}

}  // namespace
}  // namespace quorlen
