// The take-back of a replay's answer counts each line where it is: a line a
// start answered again as of unknown outcome (its row's reversal due once
// more) that the run which sent it had kept in the ".err" file, once its
// reversal was answered, is counted there, as kept; one the file does not
// hold by its marks stays with its row and is named so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/system_helpers.h"
#include "platform/system_root.h"
#include "server/intake/err_line_marks.h"
#include "server/intake/replay_folder.h"
#include "server/intake/request_file.h"
#include "server/processing/replay_answers.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

constexpr const char* kUnknownDueAgain =
    "\"NUNK OUTCOME UNKNOWN; reversed; late approval possible after it (precaution); reversal due\"";
constexpr const char* kNotSent = "\"N Server stopped before sending - not sent\"";

class ReplayTakeBackTest : public testing::TempRootTest {};

TEST_F(ReplayTakeBackTest, ALineIsCountedWhereItsErrFileHoldsItWhateverItsRowSaysNow) {
  const struct {
    const char* name;
    std::vector<int> inErr;  // the lines (from 0) the ".err" file holds, in order
    const char* summary;
    bool unknownNamed;
  } cases[] = {
      {"kept by the run that sent it: counted there", {0, 1, 2},
       "3 lines, 0 approved, 3 not approved (2 of them not sent), kept in ", false},
      {"not in the file: it stays with its row", {1, 2},
       "3 lines, 0 approved, 2 not approved (2 of them not sent), kept in ", true},
  };
  const std::string folder = LocalTranFolder();
  ASSERT_TRUE(ForceDirectories(folder));
  const std::string request = folder + "/offline.req";
  const std::string err = folder + "/offline.err";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(err.c_str());
    ::unlink(ErrLineMarksPath(err).c_str());
    for (const int line : c.inErr) AddErrLineOnce(err, HeldLineKey("fkey", line), "line" + std::to_string(line));
    ASSERT_TRUE(WriteFileAtomic(folder + "/offline.ans",
                                std::string(kUnknownDueAgain) + "\r\n" + kNotSent + "\r\n" + kNotSent + "\r\n"));
    const testing::TraceCapture trace;
    TakeBackAnswerBefore(request);
    EXPECT_TRUE(trace.Contains(c.summary + err)) << ::testing::PrintToString(trace.Lines());
    EXPECT_EQ(trace.Contains("1 of unknown outcome"), c.unknownNamed) << ::testing::PrintToString(trace.Lines());
    EXPECT_FALSE(FileExists(folder + "/offline.ans"));
  }
}

}  // namespace
}  // namespace quorlen
