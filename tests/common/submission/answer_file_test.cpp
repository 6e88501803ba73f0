#include "common/submission/answer_file.h"

#include <gtest/gtest.h>

namespace quorlen {
namespace {

struct Expected {
  bool approved;
  const char* message;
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

TEST(AnswerFileTest, TheFirstLineOfACommaSeparatedAnswerGivesTheOutcome) {
  struct Case {
    const char* bytes;
    Expected expected;
  } cases[] = {
      {"\"YAB1234\"\r\n", {true, "AB1234", "AB1234", "", ""}},
      {"\"YAB1234Z\"\r\n", {true, "AB1234", "AB1234", "Z", ""}},
      {"\"YAB1234ZM\"\r\n", {true, "AB1234", "AB1234", "Z", "M"}},
      {"\"TAB1234ZM\"\r\n", {true, "AB1234", "AB1234", "Z", "M"}},
      {"\"YApprovedOffline\"\r\n", {true, "ApprovedOffline", "", "", ""}},
      {"\"YAPPROVEDOFFLINE\"\r\n", {true, "APPROVEDOFFLINE", "", "", ""}},
      {"\"Y\"\r\n", {true, "Approved", "", "", ""}},
      {"\"Y25.50\"\r\n", {true, "25.50", "", "", ""}},
      {"\"Y125.50\"\r\n", {true, "125.50", "125.50", "", ""}},
      {"\"Y123.50XYZ\"\r\n", {true, "123.50XYZ", "", "", ""}},
      {"\"N\"\r\n", {false, "Failure, no message available", "", "", ""}},
      {"\"N Decline training transaction\"\r\n", {false, " Decline training transaction", "", "", ""}},
      {"\"yAB1234\"\r\n", {false, "AB1234", "", "", ""}},
      {"Y\"AB\"12\"34\"Z\r\n", {true, "AB1234", "AB1234", "Z", ""}},
      {"\"\"\r\n", {false, "Failure, no message available", "", "", ""}},
      {"\r\n", {false, "Failure, no message available", "", "", ""}},
      {"", {false, "Transaction Error - Invalid answer file", "", "", ""}},
      {"\"YAB1234\"", {true, "AB1234", "AB1234", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ExpectResult(ReadCommaSeparatedAnswer(c.bytes), c.expected);
  }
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
