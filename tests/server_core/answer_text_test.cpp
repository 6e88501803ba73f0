#include <gtest/gtest.h>

#include <string>

#include "server/core/answer_text.h"

namespace quorlen {
namespace {

using namespace std::string_literals;

// One host text holding every kind of byte that could change an answer's
// shape, and what each layout makes of it: one byte for one byte, so that
// lengths and fixed columns stay.
TEST(AnswerText, EachLayoutReplacesWhatItCannotCarry) {
  const std::string host = "Call\r\n\"Y999999\",\tcaf\xE9\x00\x04\x7F."s;
  struct Case {
    TAnswerLayout layout;
    std::string expected;
  } cases[] = {
      {TAnswerLayout::CommaLine, "Call  'Y999999'; caf?   ."},
      {TAnswerLayout::ReportLine, "Call  \"Y999999\", caf?   ."},
      {TAnswerLayout::XMLText, "Call  \"Y999999\", caf?   ."},
      {TAnswerLayout::FixedRecord, "Call  \"Y999999\", caf?   ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    const std::string made = AnswerText(host, c.layout);
    EXPECT_EQ(made, c.expected);
    EXPECT_EQ(made.size(), host.size());
  }
}

// What the Parts' answers hold stays as it is in every layout.
TEST(AnswerText, PlainTextsStayAsTheHostGaveThem) {
  for (const std::string text : {"", "A1B2C3", "APPROVED 000123", "Insufficient funds - call 800/555-0100",
                                 "20.00", "-0.05", "(12.34)", "REPORT", "#$%&'()*+-./:;<=>?@[\\]^_`{|}~"}) {
    for (TAnswerLayout layout : {TAnswerLayout::CommaLine, TAnswerLayout::ReportLine, TAnswerLayout::XMLText,
                                 TAnswerLayout::FixedRecord}) {
      EXPECT_EQ(AnswerText(text, layout), text) << text;
    }
  }
}

TEST(AnswerText, ReportTextKeepsItsLinesAndLosesTheRest) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"line 1\r\nline 2\r\n", "line 1\r\nline 2\r\n"},
      {"line 1\nline 2\rline 3", "line 1\r\nline 2\r\nline 3"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"tab\there\x00nul\xFF\r\n"s, "tab here nul?\r\n"},
      {"\"Y\",\"1\"", "\"Y\",\"1\""},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerReportText(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quorlen
