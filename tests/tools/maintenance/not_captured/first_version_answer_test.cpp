/*
 * Runs a table of raw answer texts through ReadFirstVersionAnswer and compares the approval flag,
 * message and the two check letters with the values expected. The lines of the same result then go
 * through SetApprovalEntry, which must leave exactly one APPROVAL entry among them. The cases
 * share no state, and a failed check does not stop the later ones.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/submission/answer_file.h"

namespace quorlen {
namespace {

// The first version's reading of a comma-separated answer, as the
// not-captured tool takes the answers to its Forces, with the one entry it
// sets in the answer's lines.
TEST(FirstVersionAnswerTest, EveryKindOfFirstLine) {
  struct Case {
    const char* name;
    const char* bytes;
    // False for a decline and for an unreadable answer alike; among these fields only the message
    // tells the two apart.
    bool approved;
    const char* message;
    const char* avs;
    const char* cv;
    // The whole line expected after SetApprovalEntry. It is APPROVAL= plus the message, except in
    // the last case, where SRV1 stays although the message is 123456.
    const char* approvalEntry;
  } cases[] = {
      {"Y and six digits", "\"Y123456\"\r\n", true, "123456", "", "", "APPROVAL=123456"},
      {"six digits and an AVS letter", "\"Y123456A\"\r\n", true, "123456", "A", "", "APPROVAL=123456"},
      {"six digits and two letters", "\"Y123456AZ\"\r\n", true, "123456", "A", "Z", "APPROVAL=123456"},
      {"Y and six letters", "\"YABCDEF\"\r\n", true, "ABCDEF", "", "", "APPROVAL=ABCDEF"},
      {"approved offline in mixed case", "\"YApprovedOffline\"\r\n", true, "ApprovedOffline", "", "",
       "APPROVAL=ApprovedOffline"},
      {"T approves too", "\"T654321\"\r\n", true, "654321", "", "", "APPROVAL=654321"},
      {"Y alone", "\"Y\"\r\n", true, "Approved", "", "", "APPROVAL=Approved"},
      {"N, an empty code, a blank and a text", "\"N Card declined\"\r\n", false, " Card declined", "", "",
       "APPROVAL= Card declined"},
      {"N alone", "\"N\"\r\n", false, "Failure, no message available", "", "",
       "APPROVAL=Failure, no message available"},
      // No whole answer: of unknown outcome, never a decline.
      {"N without its quotes", "N\r\n", false, "Transaction Error - Invalid answer file", "", "",
       "APPROVAL=Transaction Error - Invalid answer file"},
      {"empty once the quotes are gone", "\"\"\r\nsecond\r\n", false, "Transaction Error - Invalid answer file", "",
       "", "APPROVAL=Transaction Error - Invalid answer file"},
      {"a file without lines", "", false, "Transaction Error - Invalid answer file", "", "",
       "APPROVAL=Transaction Error - Invalid answer file"},
      {"an APPROVAL entry of the server's is kept", "\"Y123456\"\r\nAPPROVAL=SRV1\r\n", true, "123456", "", "",
       "APPROVAL=SRV1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAnswerResult result = ReadFirstVersionAnswer(c.bytes);
    EXPECT_EQ(result.approved, c.approved);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.avsResult, c.avs);
    EXPECT_EQ(result.cvResult, c.cv);
    EXPECT_EQ(result.approvalCode, "") << "the code stays in the message";
    // A copy, so that result.answerLines keeps its size for the comparison at the end.
    std::vector<std::string> lines = result.answerLines;
    SetApprovalEntry(lines, result.message);
    int entries = 0;
    for (const std::string& line : lines) {
      if (line.rfind("APPROVAL=", 0) != 0) continue;
      ++entries;
      EXPECT_EQ(line, c.approvalEntry);
    }
    // The loop checks nothing when no entry is there, so the count catches a missing entry as well
    // as a doubled one.
    EXPECT_EQ(entries, 1);
    // The comparison adds 1 when the input had no entry and 0 when it had: "Y123456" alone gains a
    // line, the SRV1 case gains none.
    EXPECT_EQ(lines.size(), result.answerLines.size() + (std::string(c.bytes).find("APPROVAL=") == std::string::npos));
  }
}

}  // namespace
}  // namespace quorlen
