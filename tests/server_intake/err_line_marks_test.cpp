// A replay's ".err" file takes each line once: a line added again under its
// key (a start answering again a line whose answer a kill kept from the
// journal) takes the place of what was added for it and after it; nothing
// else is ever cut.
#include "server/intake/err_line_marks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// One step: a line added under a key, or something done to the files.
struct TStep {
  const char* key;   // nullptr: `text` names an action instead
  const char* text;
};

constexpr const char* kMoveAway = "move the .err file away";
constexpr const char* kCutMark = "a mark cut in its write";
constexpr const char* kHostileMarks = "marks the server never writes";
constexpr const char* kMarkOnly = "line A-m marked, its text never written";

class ErrLineMarksTest : public testing::TempRootTest {
 protected:
  std::string Err() const { return root_.File("offline.err"); }
  std::vector<std::string> Lines() const {
    std::string bytes;
    if (!ReadWholeFile(Err(), bytes)) return {};
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
  }
  void Append(const std::string& path, const std::string& bytes) {
    std::string old;
    (void)ReadWholeFile(path, old);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    old += bytes;
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
  }
  void Do(const TStep& step) {
    if (step.key != nullptr) return AddErrLineOnce(Err(), step.key, step.text);
    const std::string marks = ErrLineMarksPath(Err());
    if (step.text == kMoveAway) {
      ASSERT_EQ(std::rename(Err().c_str(), root_.File("sent.req").c_str()), 0);
    } else if (step.text == kCutMark) {
      Append(marks, "A-c 4");
    } else if (step.text == kMarkOnly) {
      struct stat st;
      ASSERT_EQ(::stat(Err().c_str(), &st), 0);
      Append(marks, "A-m " + std::to_string(st.st_size) + " " + std::to_string(st.st_dev) + " " +
                        std::to_string(st.st_ino) + "\n");
    } else if (step.text == kHostileMarks) {
      Append(marks, std::string("A-z\0 0 0 0\n", 11) + "A-y -5 1 1\nA-x 99999999999999999999999 0 0\n");
    }
  }
};

TEST_F(ErrLineMarksTest, EachKeyHoldsOneLineAndOnlyItsLineAndTheLinesAfterItAreTakenBack) {
  const struct {
    const char* name;
    std::vector<TStep> steps;
    std::vector<std::string> lines;
  } cases[] = {
      {"each line once, in order", {{"A-a", "x"}, {"A-b", "y"}}, {"x", "y"}},
      {"the line added again takes its own place", {{"A-a", "x"}, {"A-b", "y"}, {"A-b", "y"}}, {"x", "y"}},
      {"and that of every line after it",
       {{"A-a", "x"}, {"A-b", "y"}, {"A-c", "z"}, {"A-b", "y2"}},
       {"x", "y2"}},
      {"added again in order, each once",
       {{"A-a", "x"}, {"A-b", "y"}, {"A-a", "x"}, {"A-b", "y"}, {"A-c", "z"}},
       {"x", "y", "z"}},
      {"another request's lines give way, none cut",
       {{"A-a", "x"}, {"B-a", "y"}, {"A-a", "z"}},
       {"x", "y", "z"}},
      {"a file moved away and made anew is not cut", {{"A-a", "x"}, {nullptr, kMoveAway}, {"A-a", "y"}}, {"y"}},
      {"a mark cut in its write leaves the whole ones",
       {{"A-a", "x"}, {"A-b", "y"}, {nullptr, kCutMark}, {"A-b", "y2"}},
       {"x", "y2"}},
      {"marks the server never writes cut nothing",
       {{nullptr, kHostileMarks}, {"A-a", "x"}, {"A-z", "y"}, {"A-y", "z"}, {"A-x", "w"}},
       {"x", "y", "z", "w"}},
      {"a line of no key is simply added", {{"", "x"}, {"", "x"}}, {"x", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Err().c_str());
    std::remove(ErrLineMarksPath(Err()).c_str());
    for (const TStep& step : c.steps) Do(step);
    EXPECT_EQ(Lines(), c.lines);
  }
}

// What the marks say stands in the file: a line whose mark is of this very
// file and that the file grew past; never a line marked and not written, one
// of a file moved away, or what marks the server never writes name.
TEST_F(ErrLineMarksTest, ALineStandsOnlyWhereItsMarkSaysTheFileHoldsIt) {
  const struct {
    const char* name;
    std::vector<TStep> steps;
    std::set<std::string> standing;
  } cases[] = {
      {"no file", {}, {}},
      {"each line written stands", {{"A-a", "x"}, {"A-b", "y"}}, {"A-a", "A-b"}},
      {"a line marked and never written stands not", {{"A-a", "x"}, {nullptr, kMarkOnly}}, {"A-a"}},
      {"nor after a line written behind it", {{"A-a", "x"}, {nullptr, kMarkOnly}, {"A-c", "z"}}, {"A-a", "A-c"}},
      {"a file moved away", {{"A-a", "x"}, {nullptr, kMoveAway}}, {}},
      {"a file made anew holds only its own", {{"A-a", "x"}, {nullptr, kMoveAway}, {"A-b", "y"}}, {"A-b"}},
      {"marks the server never writes", {{"A-a", "x"}, {nullptr, kHostileMarks}}, {"A-a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Err().c_str());
    std::remove(ErrLineMarksPath(Err()).c_str());
    for (const TStep& step : c.steps) Do(step);
    EXPECT_EQ(ErrLinesStanding(Err()), c.standing);
  }
}

TEST_F(ErrLineMarksTest, AFolderInTheFilesNameKeepsNothingAndSaysSo) {
  ASSERT_TRUE(ForceDirectories(Err()));
  EXPECT_THROW(AddErrLineOnce(Err(), "A-a", "x"), std::exception);
}

}  // namespace
}  // namespace quorlen
