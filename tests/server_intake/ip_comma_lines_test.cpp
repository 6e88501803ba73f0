// A comma-separated request over TCP holds lines as a file does: each line is
// a transaction of its own, and no field of one holds another's text. A
// field holding a control character is refused before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ascii_text.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/request_codes.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

const std::string kSale = "C1,CL,801,4111111111111111,2712,18.01,55555,1 MAIN,123";
const std::string kVoid = "C2,CL,801,4111111111111111,2712,18.01,Y12345";

// The request's records as processing gets them, and the reply sent.
struct TRead {
  std::vector<TQVTran> records;   // the lines handed out to be processed
  std::vector<std::string> lines;  // each line as the record carries it
  std::string reply;
};

class IPCommaLinesTest : public RequestFolderTest {
 protected:
  TRead Run(const std::string& text) {
    TRead read;
    auto request = IPRequest(text);
    EXPECT_TRUE(ProcessInCallingOrder(*request, [&](int, TQVTran& tran) {
      // A line of no code is answered by the reader, never processed.
      if (tran.TRANSACTIONTYPE == ttNone) return;
      read.records.push_back(tran);
      tran.RESULT_SUCCESS = true;
      tran.RESULT_APPROVALCODE = "OK" + std::to_string(read.records.size());
    }));
    for (const TQVTran& tran : read.records) read.lines.push_back(tran.REQUESTLINE);
    read.reply = Reply();
    return read;
  }

  // No text field of any record holds a control character.
  static void ExpectNoControlCharacter(const std::vector<TQVTran>& records) {
    for (const TQVTran& tran : records) {
      for (const TQVTranTextField& field : TQVTran::TextFields()) {
        if (std::string(field.name) == "REQUESTLINE") continue;
        EXPECT_FALSE(HasControlCharacter(tran.*field.member)) << field.name;
      }
    }
  }
};

// Valid texts: the lines a file of the same bytes would hold, each read and
// answered in its turn.
TEST_F(IPCommaLinesTest, EachLineOfTheTextIsARequestLineOfItsOwn) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one line", kSale, {kSale}},
      {"CR LF between", kSale + "\r\n" + kVoid, {kSale, kVoid}},
      {"LF between", kSale + "\n" + kVoid, {kSale, kVoid}},
      {"CR between", kSale + "\r" + kVoid, {kSale, kVoid}},
      {"a line end after each", kSale + "\r\n" + kVoid + "\r\n", {kSale, kVoid}},
      {"blank lines between", kSale + "\r\n\r\n \t\r\n" + kVoid, {kSale, kVoid}},
      {"a NUL alone between", kSale + "\r\n" + std::string(1, '\0') + "\r\n" + kVoid, {kSale, kVoid}},
      {"three lines", kSale + "\r\n" + kVoid + "\r\n" + kSale, {kSale, kVoid, kSale}},
      {"a gift and a keyword line", "GCBALANCE,6000000000000001\r\nQV_SALE,,1.00",
       {"GCBALANCE,6000000000000001", "QV_SALE,,1.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRead read = Run(c.text);
    EXPECT_EQ(read.lines, c.lines);
    ExpectNoControlCharacter(read.records);
    std::string reply;
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
      reply += "\"Y" + (c.lines[k].rfind("GC", 0) == 0 ? std::string() : "OK" + std::to_string(k + 1)) + "\"\r\n";
    }
    EXPECT_EQ(read.reply, reply + "\r\n\x04");
  }
  // The sale's card verification value is its own, the void its own line.
  const TRead read = Run(kSale + "\r\n" + kVoid);
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].CV, "123");
  EXPECT_EQ(read.records[0].TRANSACTIONTYPE, ttPurchase);
  EXPECT_EQ(read.records[1].TRANSACTIONTYPE, ttVoidSale);
  EXPECT_EQ(read.records[1].ORIGINALAPPROVAL, "Y12345");
}

// Hostile texts: a control character inside each field of the sale. A line
// break parts the text into lines, each its own (a line cut short, a line of
// the rest); any other control character refuses its line unsent, with why.
// At a field's ends it is a blank, as the format trims it.
TEST_F(IPCommaLinesTest, AControlCharacterInsideAFieldRefusesItsLineAndALineBreakEndsIt) {
  const std::vector<std::string> fields = TICVQVRequestFile::SplitLine(kSale);
  const std::size_t count = 9;
  for (std::size_t k = 0; k < count; ++k) {
    for (const char byte : {'\0', '\t', '\x01', '\x1b', '\x1f', '\x7f', '\r', '\n'}) {
      SCOPED_TRACE("field " + std::to_string(k) + ", byte " + std::to_string(static_cast<int>(byte)));
      std::vector<std::string> changed(fields.begin(), fields.begin() + count);
      // Inside it, not at an end: every field of the sale has two characters or more.
      changed[k].insert(changed[k].size() / 2, 1, byte);
      std::string line;
      for (std::size_t j = 0; j < changed.size(); ++j) line += (j == 0 ? "" : ",") + changed[j];
      const TRead read = Run(line + "\r\n" + kVoid);
      ExpectNoControlCharacter(read.records);
      if (byte == '\r' || byte == '\n') {
        // Never one line's text inside another's field: three lines now.
        EXPECT_EQ(read.reply.substr(read.reply.size() - 3), "\r\n\x04");
        std::size_t answers = 0;
        for (std::size_t at = 0; (at = read.reply.find("\r\n", at)) != std::string::npos; at += 2) ++answers;
        EXPECT_EQ(answers, 4u) << read.reply;  // three answer lines and the end
        ASSERT_FALSE(read.lines.empty());
        EXPECT_EQ(read.lines.back(), kVoid);
        for (const std::string& taken : read.lines) {
          EXPECT_EQ(taken.find_first_of("\r\n"), std::string::npos);
        }
        continue;
      }
      // The line is answered declined with why, the void after it processed.
      ASSERT_EQ(read.lines, std::vector<std::string>{kVoid});
      EXPECT_EQ(read.reply, "\"N Control character in field " + std::to_string(k + 1) +
                                " of the request line\"\r\n\"YOK1\"\r\n\r\n\x04");
      EXPECT_TRUE(Traced("Request line 1 refused: Control character in field " + std::to_string(k + 1)));
    }
  }
  // At the ends of a field it is a blank.
  const TRead edges = Run(std::string("C1,CL,801,4111111111111111\t,2712,\x01") + "18.01,55555,1 MAIN,123" +
                          std::string(1, '\0'));
  ASSERT_EQ(edges.records.size(), 1u);
  EXPECT_EQ(edges.records[0].AMOUNT, "18.01");
  EXPECT_EQ(edges.records[0].CV, "123");
  ExpectNoControlCharacter(edges.records);
}

// A field quoted holds what a bare field cannot; a control character inside
// the quotes is refused as well. The same for a request file.
TEST_F(IPCommaLinesTest, AQuotedFieldOrAFileLineWithAControlCharacterIsRefusedToo) {
  const TRead quoted = Run("C1,CL,801,4111111111111111,2712,18.01,55555,\"1\tMAIN\",123");
  EXPECT_TRUE(quoted.records.empty());
  EXPECT_EQ(quoted.reply, "\"N Control character in field 8 of the request line\"\r\n\r\n\x04");

  Write("tab.req", "C1,CL,801,4111111111111111,2712,18.01,55555,1\x1bMAIN,123\r\n" + kVoid + "\r\n");
  std::vector<std::string> processed;
  TRequest request(TRequest::kFileRequest, InFolder("tab.req"), "", "", nullptr);
  ASSERT_TRUE(ProcessInCallingOrder(request, [&](int, TQVTran& tran) {
    processed.push_back(tran.REQUESTLINE);
    tran.RESULT_SUCCESS = true;
    tran.RESULT_APPROVALCODE = "OK";
  }));
  EXPECT_EQ(processed, std::vector<std::string>{kVoid});
  EXPECT_EQ(ReadFile("tab.ans"), "\"N Control character in field 8 of the request line\"\r\n\"YOK\"\r\n");
  // Audited as every answered line is, with why.
  bool audited = false;
  for (const TEventLogEntry& entry : AuditEntries()) {
    for (const std::string& text : entry.strings) {
      audited = audited || text.find("Control character in field 8") != std::string::npos;
    }
  }
  EXPECT_TRUE(audited);
}

}  // namespace
}  // namespace quorlen
