#include <gtest/gtest.h>

#include <string>

#include "server/core/answer_text.h"

#include "common/com/link_failures.h"
#include "platform/local_server/hresult.h"

namespace quorlen {
namespace {

using namespace std::string_literals;

// One host text holding every kind of byte that could change an answer's
// shape, and what each layout makes of it: one byte for one byte, so that
// lengths and fixed columns stay. The accented letter is the host's and stays
// (in the XML answer as UTF-8).
TEST(AnswerText, EachLayoutReplacesWhatItCannotCarry) {
  const std::string host = "Call\r\n\"Y999999\",\tcaf\xE9\x00\x04\x7F."s;
  struct Case {
    TAnswerLayout layout;
    std::string expected;
  } cases[] = {
      {TAnswerLayout::CommaLine, "Call  'Y999999'; caf\xE9   ."},
      {TAnswerLayout::ReportLine, "Call  \"Y999999\", caf\xE9   ."},
      {TAnswerLayout::XMLText, "Call  \"Y999999\", caf\xC3\xA9   ."},
      {TAnswerLayout::FixedRecord, "Call  \"Y999999\", caf\xE9   ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    const std::string made = AnswerText(host, c.layout);
    EXPECT_EQ(made, c.expected);
  }
}

// A decline whose text has accents, in Latin-1 or in UTF-8, is shown whole in
// every layout; the XML answer gets well-formed UTF-8 whatever the host sent.
TEST(AnswerText, AccentedHostTextsAreShownWhole) {
  const std::string latin1 = "REFUS\xC9 - CARTE EXPIR\xC9" "E";
  const std::string utf8 = "REFUS\xC3\x89 - CARTE EXPIR\xC3\x89" "E";
  struct Case {
    std::string host;
    std::string xml;
  } cases[] = {
      {latin1, utf8},
      {utf8, utf8},
      // Two UTF-8 sequences of three and four bytes, and the largest code point.
      {"\xE2\x82\xAC \xF0\x9F\x92\xB3 \xF4\x8F\xBF\xBF", "\xE2\x82\xAC \xF0\x9F\x92\xB3 \xF4\x8F\xBF\xBF"},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form,
      // a surrogate and a code point above U+10FFFF, each byte read as Latin-1.
      {"\x80", "\xC2\x80"},
      {"a\xC3", "a\xC3\x83"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    for (TAnswerLayout layout : {TAnswerLayout::CommaLine, TAnswerLayout::ReportLine, TAnswerLayout::FixedRecord}) {
      EXPECT_EQ(AnswerText(c.host, layout), c.host);
    }
    EXPECT_EQ(AnswerText(c.host, TAnswerLayout::XMLText), c.xml);
  }
  EXPECT_EQ(AnswerReportText("Total \xC9\r\nline 2", TAnswerLayout::XMLText), "Total \xC3\x89\r\nline 2");
}

// Texts of plain letters, digits and marks stay as they are in every layout.
TEST(AnswerText, PlainTextsStayAsTheHostGaveThem) {
  for (const std::string text : {"", "A1B2C3", "APPROVED 000123", "Insufficient funds - call 800/555-0100",
                                 "20.00", "-0.05", "(12.34)", "REPORT", "#$%&'()*+-./:;<=>?@[\\]^_`{|}~"}) {
    for (TAnswerLayout layout : {TAnswerLayout::CommaLine, TAnswerLayout::ReportLine, TAnswerLayout::XMLText,
                                 TAnswerLayout::FixedRecord}) {
      EXPECT_EQ(AnswerText(text, layout), text) << text;
    }
  }
}

// A link program that ended in the middle of the call is named in every
// answer as the clerk's terminal names it, the code and the notes around it
// kept; the local-server layer's own words never reach a point of sale.
TEST(AnswerText, ALinkProgramsEndIsNamedAsTheTerminalNamesIt) {
  const std::string ended = LocalServerErrorText(local_server_error::Disconnected);
  const std::string told = kLinkProgramEndedText;
  const struct {
    std::string host, commaLine, otherLayouts;
  } cases[] = {
      {ended, told, told},
      {"H264 " + ended + " - sent, outcome unknown", "H264 " + told + " - sent; outcome unknown",
       "H264 " + told + " - sent, outcome unknown"},
      {ended + "; " + ended, told + "; " + told, told + "; " + told},
      {"The object's server", "The object's server", "The object's server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(AnswerText(c.host, TAnswerLayout::CommaLine), c.commaLine);
    for (TAnswerLayout layout : {TAnswerLayout::ReportLine, TAnswerLayout::XMLText, TAnswerLayout::FixedRecord}) {
      EXPECT_EQ(AnswerText(c.host, layout), c.otherLayouts);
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
      {"tab\there\x00nul\xFF\r\n"s, "tab here nul\xFF\r\n"},
      {"\"Y\",\"1\"", "\"Y\",\"1\""},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerReportText(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quorlen
