#include "server/intake/folder_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorlen {
namespace {

// Folders no test makes on disk: a look-up that left the recorded names
// would ask the disk and find nothing.
constexpr char kFolder[] = "/quorlen-scan-test/Merchant";

struct TSpellingCase {
  const char* what;
  std::vector<std::string> names;  // as the folder's listing gave them
  std::string asked;               // the name asked for
  std::string expected;            // the name of the path given back
};

void Record(const std::string& folder, std::vector<std::string> names) {
  RecordFolderScan(folder, std::make_shared<const std::vector<std::string>>(std::move(names)));
}

std::string Path(const std::string& name) { return std::string(kFolder) + "/" + name; }

TEST(FolderScanTest, ANameIsFoundWhateverTheCaseOfItsLetters) {
  const std::vector<TSpellingCase> cases = {
      {"exact", {"a.req", "b.req"}, "b.req", "b.req"},
      {"another case", {"A.REQ"}, "a.req", "A.REQ"},
      {"none: the path asked", {"a.req"}, "c.req", "c.req"},
      {"empty folder", {}, "a.req", "a.req"},
      {"an exact match wins over an earlier spelling", {"R1.REQ", "r1.req"}, "r1.req", "r1.req"},
      {"else the first spelling listed", {"R1.Req", "R1.REQ", "r1.req"}, "r1.rEQ", "R1.Req"},
      {"letters beyond ASCII keep their case", {"\xc3\x89T\xc3\x89.req"}, "\xc3\xa9t\xc3\xa9.req", "\xc3\xa9t\xc3\xa9.req"},
      {"ASCII letters beside them fold", {"\xc3\x89T\xc3\x89.REQ"}, "\xc3\x89t\xc3\x89.req", "\xc3\x89T\xc3\x89.REQ"},
      {"a blank ending the name is kept", {"a.req "}, "A.REQ ", "a.req "},
      {"a name that only starts alike", {"a.req.old"}, "a.req", "a.req"},
      {"the name of the folder asked", {"a.req"}, "", ""},
      {"a long name", {std::string(255, 'X')}, std::string(255, 'x'), std::string(255, 'X')},
  };
  for (const TSpellingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Record(kFolder, c.names);
    EXPECT_EQ(ScannedSpelling(Path(c.asked)), Path(c.expected));
  }
  ForgetFolderScan(kFolder);
}

// A busy folder holds thousands of names, many of one spelling but for case.
TEST(FolderScanTest, ManyNamesOfOneSpellingAndManyOthersAreFoundInListingOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("R" + std::to_string(i) + ".req");
  // Every case of "same.re" before a small "q", the small letters first.
  constexpr std::size_t kLetters[] = {0, 1, 2, 3, 5, 6};
  for (int i = 0; i < 64; ++i) {
    std::string spelling = "same.req";
    for (std::size_t bit = 0; bit < 6; ++bit) {
      if ((i >> bit) & 1) spelling[kLetters[bit]] = static_cast<char>(spelling[kLetters[bit]] - 'a' + 'A');
    }
    names.push_back(spelling);
  }
  Record(kFolder, names);
  EXPECT_EQ(ScannedSpelling(Path("r4999.REQ")), Path("R4999.req"));
  EXPECT_EQ(ScannedSpelling(Path("SAME.REq")), Path("SAME.REq"));
  EXPECT_EQ(ScannedSpelling(Path("SAME.REQ")), Path("same.req"));
  EXPECT_EQ(ScannedSpelling(Path("r5000.req")), Path("r5000.req"));
  ForgetFolderScan(kFolder);
}

// The folder as recorded and as asked may end in separators; another
// folder's names never serve.
TEST(FolderScanTest, AFolderIsFoundWithoutItsTrailingSeparatorsAndOnlyItself) {
  Record(std::string(kFolder) + "//", {"A.REQ"});
  Record(std::string(kFolder) + "2", {"B.REQ"});
  EXPECT_EQ(ScannedSpelling(std::string(kFolder) + "//a.req"), Path("A.REQ"));
  EXPECT_EQ(ScannedSpelling(Path("b.req")), Path("b.req"));
  ForgetFolderScan(std::string(kFolder) + "/");
  ForgetFolderScan(std::string(kFolder) + "2");
}

}  // namespace
}  // namespace quorlen
