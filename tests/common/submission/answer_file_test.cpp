#include "common/submission/answer_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/com/outcome_words.h"
#include "common/com/wait_ends.h"

namespace quorlen {
namespace {

struct Expected {
  bool approved;
  std::string message;
  const char* approvalCode;
  const char* avs;
  const char* cv;
};

void ExpectResult(const TAnswerResult& result, const Expected& expected) {
  EXPECT_EQ(result.approved, expected.approved);
  EXPECT_EQ(result.message, expected.message);
  EXPECT_EQ(result.approvalCode, expected.approvalCode);
  EXPECT_EQ(result.avsResult, expected.avs);
  EXPECT_EQ(result.cvResult, expected.cv);
}

// Whole answer lines as the server writes them and as the reader's own
// examples give them, each read as meant.
TEST(AnswerFileTest, TheFirstLineOfACommaSeparatedAnswerGivesTheOutcome) {
  const std::string longText(65536, 'x');
  struct Case {
    std::string bytes;
    Expected expected;
  } cases[] = {
      {"\"YAB1234\"\r\n", {true, "AB1234", "AB1234", "", ""}},
      {"\"YAB1234Z\"\r\n", {true, "AB1234", "AB1234", "Z", ""}},
      {"\"YAB1234ZM\"\r\n", {true, "AB1234", "AB1234", "Z", "M"}},
      {"\"TAB1234ZM\"\r\n", {true, "AB1234", "AB1234", "Z", "M"}},
      {"\"YApprovedOffline\"\r\n", {true, "ApprovedOffline", "", "", ""}},
      {"\"YAPPROVEDOFFLINE\"\r\n", {true, "APPROVEDOFFLINE", "", "", ""}},
      // An approval without a code, and the administrative answers whose
      // report or totals follow on lines of their own.
      {"\"Y\"\r\n", {true, "Approved", "", "", ""}},
      {"\"Y\"\r\nREPORT LINE 1\r\n\"quoted\r\n", {true, "Approved", "", "", ""}},
      {"\"YBATCH CLOSED\"\r\n\"12/31/2007 10:00\",\"0042\",\"3\"\r\n", {true, "BATCH CLOSED", "", "", ""}},
      // A gift card's balance.
      {"\"Y25.50\"\r\n", {true, "25.50", "", "", ""}},
      {"\"Y125.50\"\r\n", {true, "125.50", "125.50", "", ""}},
      {"\"Y123.50XYZ\"\r\n", {true, "123.50XYZ", "", "", ""}},
      // A decline: "N", the code, a blank and the description; without a
      // text the table's words of a decline without a reason.
      {"\"N\"\r\n", {false, kDeclinedWithoutReasonText, "", "", ""}},
      {"\"N Decline training transaction\"\r\n", {false, " Decline training transaction", "", "", ""}},
      {"\"N05 DECLINED\"\r\n", {false, "05 DECLINED", "", "", ""}},
      {"\"N   \"\r\n", {false, "   ", "", "", ""}},
      {"\"N Please Review Reports in the Quorlen Software\"\r\n",
       {false, " Please Review Reports in the Quorlen Software", "", "", ""}},
      // A host's text with its quote and comma stood in for, accented letters kept.
      {"\"N05 it's; carte refus\xe9" "e\"\r\n", {false, "05 it's; carte refus\xe9" "e", "", "", ""}},
      // Not sent, or of unknown outcome: the note is read by the table.
      {"\"NH32 Connection Timed out - sent; outcome unknown; reversal due\"\r\n",
       {false, "H32 Connection Timed out - sent; outcome unknown; reversal due", "", "", ""}},
      {"\"NH35 No response from host - not sent\"\r\n", {false, "H35 No response from host - not sent", "", "", ""}},
      // The last line without its line end.
      {"\"YAB1234\"", {true, "AB1234", "AB1234", "", ""}},
      // Long, yet whole.
      {"\"N05 " + longText + "\"\r\n", {false, "05 " + longText, "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    ExpectResult(ReadCommaSeparatedAnswer(c.bytes), c.expected);
  }
}

// First lines the server did not write whole: of unknown outcome, never a
// decline, and the bytes are not shown as the host's text.
std::vector<std::pair<std::string, std::string>> NoWholeAnswers() {
  using namespace std::string_literals;
  return {
      {"no line", ""},
      {"an empty line", "\r\n"},
      {"empty once the quotes are gone", "\"\"\r\n"},
      {"NUL bytes only", std::string(64, '\0')},
      {"a NUL before the opening quote", "\0\"YAB1234\"\r\n"s},
      {"a NUL for the flag", "\"\0AB1234\"\r\n"s},
      {"a NUL in the approval code", "\"YAB\0"s + "234\"\r\n"},
      {"a NUL for the AVS result", "\"YAB1234\0\"\r\n"s},
      {"a NUL after the closing quote", "\"YAB1234\"\0\0\r\n"s},
      {"a NUL in a decline's code", "\"N0\0 DECLINED\"\r\n"s},
      {"a NUL in a decline's text", "\"N05 DECL\0NED\"\r\n"s},
      {"another control character", "\"N05\tDECLINED\"\r\n"},
      {"a lone quote", "\""},
      {"a lone quote and its line end", "\"\r\n"},
      {"cut after the flag", "\"Y"},
      {"cut before the closing quote", "\"YAB1234\r\n"},
      {"a decline cut in its text", "\"N05 DECL"},
      {"a third quote", "\"N05 \"DECLINED\"\r\n"},
      {"a lower-case flag", "\"yAB1234\"\r\n"},
      {"no flag", "\"APPROVED\"\r\n"},
      {"plain words", "hello world\r\n"},
      // The server quotes every first line and leaves no quote inside it:
      // bytes that open with a flag's letter are no answer of its.
      {"plain words opening with an approval's flag", "The disk is full\r\n"},
      {"plain words opening with a decline's flag", "Not an answer\r\n"},
      {"an approval's flag alone", "Y\r\n"},
      {"a decline's flag alone", "N\r\n"},
      {"quotes inside the line", "Y\"AB\"12\"34\"Z\r\n"},
      {"a quote missing at the start", "YAB1234\"\r\n"},
      {"an XML answer", "<?xml version=\"1.0\"?><QVTRANSACTION></QVTRANSACTION>\r\n"},
      {"bytes of no text", "\xff\xfe\x01\x80garbage"},
      {"oversize bytes of no answer", std::string(1 << 20, 'x')},
  };
}

TEST(AnswerFileTest, AFirstLineThatIsNoWholeAnswerIsOfUnknownOutcome) {
  for (const auto& [name, bytes] : NoWholeAnswers()) {
    SCOPED_TRACE(name);
    for (const TAnswerResult& result : {ReadCommaSeparatedAnswer(bytes), ReadFirstVersionAnswer(bytes)}) {
      ExpectResult(result, {false, kInvalidAnswerFile, "", "", ""});
      EXPECT_EQ(OutcomeOf(result.approved, "", result.message), TOutcome::Unknown);
    }
  }
}

// An approved line whose last character is a backspace, which the first
// version of the reading takes as carrying no AVS or CV result: approved.
TEST(AnswerFileTest, TheFirstVersionTakesAnApprovalEndingInABackspace) {
  const TAnswerResult result = ReadFirstVersionAnswer("\"YAB1234\b\"\r\n");
  ExpectResult(result, {true, "AB1234\b", "", "", ""});
}

TEST(AnswerFileTest, EveryLineOfACommaSeparatedAnswerIsKept) {
  const TAnswerResult result = ReadCommaSeparatedAnswer("\"YAB1234\"\r\nTOTALS,12,1234.00\r\n");
  EXPECT_EQ(result.answerLines, (std::vector<std::string>{"\"YAB1234\"", "TOTALS,12,1234.00"}));
  EXPECT_TRUE(ReadCommaSeparatedAnswer("").answerLines.empty());
}

TEST(AnswerFileTest, AnXmlAnswerGivesItsResultElements) {
  const std::string head = "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>";
  const std::string tail = "</TRANSACTION></QVTRANSACTION>";
  struct Case {
    std::string bytes;
    Expected expected;
    const char* batch;
    const char* item;
  } cases[] = {
      {head +
           "<RESULT_SUCCESS>T</RESULT_SUCCESS><RESULT_APPROVALCODE>EC0042</RESULT_APPROVALCODE>"
           "<RESULT_DESCRIPTION>APPROVED</RESULT_DESCRIPTION><RESULT_AVSRESULTCODE>Y</RESULT_AVSRESULTCODE>"
           "<RESULT_CVRESULTCODE>M</RESULT_CVRESULTCODE><RESULT_BATCHNO>012</RESULT_BATCHNO>"
           "<RESULT_ITEMNO>007</RESULT_ITEMNO>" +
           tail,
       {true, "EC0042", "EC0042", "Y", "M"},
       "012",
       "007"},
      {head + "<RESULT_SUCCESS>F</RESULT_SUCCESS><RESULT_DESCRIPTION>Check declined</RESULT_DESCRIPTION>" + tail,
       {false, "Check declined", "", "", ""},
       "",
       ""},
      {head + "<RESULT_SUCCESS>t</RESULT_SUCCESS><RESULT_APPROVALCODE>X1</RESULT_APPROVALCODE>" + tail,
       {false, "", "X1", "", ""},
       "",
       ""},
      {head + "<AMOUNT>1.00</AMOUNT>" + tail, {false, "", "", "", ""}, "", ""},
      {"not xml at all", {false, "", "", "", ""}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const TAnswerResult result = ReadXmlAnswer(c.bytes);
    ExpectResult(result, c.expected);
    EXPECT_EQ(result.batchNumber, c.batch);
    EXPECT_EQ(result.itemNumber, c.item);
    EXPECT_TRUE(result.answerLines.empty());
  }
}

TEST(AnswerFileTest, NameValueLinesFollowInOrderOnlyWhenNotEmpty) {
  TAnswerResult result;
  result.approvalCode = "AB1234";
  result.batchNumber = "012";
  result.message = "AB1234";
  result.cvResult = "M";
  std::vector<std::string> lines = {"\"YAB1234M\""};
  AddResultValues(lines, result);
  EXPECT_EQ(lines, (std::vector<std::string>{"\"YAB1234M\"", "APPROVAL=AB1234", "BATCH=012", "DESCRIPTION=AB1234",
                                             "CVRESULT=M"}));

  // An empty value removes a line of its name; a set one replaces it.
  std::vector<std::string> earlier = {"ITEM=9", "approval=old", "OTHER=1"};
  AddResultValues(earlier, result);
  EXPECT_EQ(earlier, (std::vector<std::string>{"APPROVAL=AB1234", "OTHER=1", "BATCH=012", "DESCRIPTION=AB1234",
                                               "CVRESULT=M"}));
}

}  // namespace
}  // namespace quorlen
