// The loyalty answers read into their values and record lines, with blanks
// and with 'E' in every status character; the worked balance inquiry, the
// shortest line, the user parameters and values that would break the line.
// The account of a line is encrypted through libVIDere.so under the key
// service's card-data key.
#include "common/crypto/qv_encrypt.h"
#include "tests/FZCom/messages/response_cases.h"
#include "tests/support/running_key_service.h"

namespace quorlen::testing {
namespace {

class LoyResponseTest : public FZRequestTest {
 protected:
  // The columns of a line, without its CR LF; the blank that begins columns
  // 19 and 20 (their separator is " ,  ") is taken off, column 9 decrypted.
  static std::vector<string> Columns(const string& line) {
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    std::vector<string> columns = SplitRecordLine(line);
    if (columns.size() != 20) return columns;
    for (const std::size_t i : {18, 19}) {
      EXPECT_TRUE(columns[i].starts_with(" ")) << line;
      columns[i].erase(0, 1);
    }
    EXPECT_NE(columns[8], "6000") << "column 9 in clear: " << line;
    columns[8] = TQVEncrypt(kServiceKey).DecryptString(columns[8]);
    return columns;
  }

  const RunningKeyService service_;
};

class LoyAnswerTest : public LoyResponseTest, public ::testing::WithParamInterface<char> {};

TEST_P(LoyAnswerTest, EachAnswerGivesItsValuesAndRecordLine) {
  for (const TLoyCase& c : LoyaltyCases(GetParam())) {
    SCOPED_TRACE(c.answer.name);
    const TRead read = c.answer.read(c.answer.answer);
    EXPECT_EQ(read.responseCode, "0000");
    EXPECT_EQ(read.hostTransId, c.columns[6]);
    EXPECT_EQ(read.description, c.columns[7]);
    EXPECT_EQ(read.sixthField, "F6");
    EXPECT_EQ(read.prevBalance, "50");
    EXPECT_EQ(read.balance, "100");
    EXPECT_EQ(read.date, "20261201");
    EXPECT_EQ(read.time, "120101");
    // The void keeps the fourth field as its void amount only.
    EXPECT_EQ(read.amount.empty() ? read.voidAmount : read.amount, c.columns[10]);
    EXPECT_TRUE(read.amount.empty() || read.voidAmount.empty());
    read.ExpectGroups(c.groups);
    for (const char* hidden : {"7000111122223333", "ID9999", "JOHN", "J@X.COM"}) {
      EXPECT_EQ(read.log.find(hidden), string::npos) << hidden << " in " << Shown(read.log);
    }
    EXPECT_EQ(Columns(c.line(c.answer.answer)), c.columns);
  }
}

INSTANTIATE_TEST_SUITE_P(StatusCharacters, LoyAnswerTest, ::testing::Values(' ', 'E'),
                         [](const auto& info) { return info.param == ' ' ? string("Blank") : string("E"); });

// Register 12, batch 1, reference 2, sales person 3, input type 1, account 6000.
const string kWorkedAnswer = Answer(
    "0085A0110 |FZ|02040000CLIENT1|0001|12|20261201"
    "1201011|2|3|||         0100S6000|    H123|1500|1000|500|X|F6|"
    "a|b|c|d|e|f|  THANK YOU|");

TEST_F(LoyResponseTest, WorkedBalanceInquiry) {
  CLoyBalEnquiryResp response("LOYALTY TRANSACTION", "LOY BALANCE INQUIRY", kWorkedAnswer, "u1", "u2", "u3");
  EXPECT_EQ(response.GetResponseCode(), "0000");
  EXPECT_EQ(response.GetDate(), "20261201");
  EXPECT_EQ(response.GetTime(), "120101");
  EXPECT_EQ(response.GetHostTransId(), "H123");
  EXPECT_EQ(response.GetBalance(), "1500");
  EXPECT_EQ(response.GetPrevBalance(), "1000");
  EXPECT_EQ(response.GetAmount(), "500");
  EXPECT_EQ(response.GetSixthField(), "F6");
  EXPECT_EQ(response.GetDescription(), "THANK YOU");
  const CLoyBalEnquiryReq request = std::make_from_tuple<CLoyBalEnquiryReq>(Leading());
  const string line = response.GetTransactionRecord(request);
  const string before = "LOYALTY TRANSACTION , LOY BALANCE INQUIRY , 1 , 0000 , 1 , 2 , H123 , THANK YOU , ";
  const string after = " , F6 , 500 , 1000 , 1500 , 20261201 , 120101 , 12 , 3 , u1 ,  u2 ,  u3\r\n";
  ASSERT_TRUE(line.starts_with(before)) << line;
  ASSERT_TRUE(line.ends_with(after)) << line;
  const string account = line.substr(before.size(), line.size() - before.size() - after.size());
  EXPECT_NE(account, "6000");
  EXPECT_EQ(TQVEncrypt(kServiceKey).DecryptString(account), "6000");
  // Built anew, not appended to.
  EXPECT_EQ(Columns(response.GetTransactionRecord(request)), Columns(line));
  EXPECT_EQ(response.GetTransactionRecord(request).size(), line.size());
}

TEST_F(LoyResponseTest, ShortestLineAndUserParameters) {
  // Input type 1, response code 0000 and nothing else: the answer ends after its response code.
  const CLoyBalEnquiryReq empty("", "", "", "", "", "", 1, "");
  CLoyBalEnquiryResp bare("LOYALTY TRANSACTION", "LOY BALANCE INQUIRY", Answer("0085A0110 |FZ|02040000"));
  const string line = bare.GetTransactionRecord(empty);
  EXPECT_EQ(line.size(), 104u);
  string separators;
  for (int i = 0; i < 14; ++i) separators += " , ";
  EXPECT_EQ(line, "LOYALTY TRANSACTION , LOY BALANCE INQUIRY , 1 , 0000" + separators + " ,  " + " ,  " + "\r\n");

  CLoyBalEnquiryResp withParams("LOYALTY TRANSACTION", "LOY BALANCE INQUIRY", kWorkedAnswer, "A", "B", "C");
  const CLoyBalEnquiryReq request = std::make_from_tuple<CLoyBalEnquiryReq>(Leading());
  EXPECT_TRUE(withParams.GetTransactionRecord(request).ends_with(" , 12 , 3 , A ,  B ,  C\r\n"));
}

TEST_F(LoyResponseTest, ValuesThatWouldBreakTheLineAreWrittenWithBlanks) {
  const string answer = Answer(
      "0085A0110 |FZ|02040000CLIENT1|0001|12|20261201"
      "1201011|2|3|||         0100S6000|    H1,2|1500|1000|500|X|F6|"
      "a|b|c|d|e|f|  THANK, YOU\r\nNEXT|");
  CLoyBalEnquiryResp response("LOYALTY TRANSACTION", "LOY BALANCE INQUIRY", answer, "a, b", "c\r\nd", "e\nf,");
  const CLoyBalEnquiryReq request = std::make_from_tuple<CLoyBalEnquiryReq>(Leading());
  const string line = response.GetTransactionRecord(request);
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_EQ(line.find('\r'), line.size() - 2) << line;
  const std::vector<string> columns = Columns(line);
  ASSERT_EQ(columns.size(), 20u) << line;
  EXPECT_EQ(columns[6], "H1 2");
  EXPECT_EQ(columns[7], "THANK  YOU  NEXT");
  EXPECT_EQ(columns[17], "a  b");
  EXPECT_EQ(columns[18], "c  d");
  EXPECT_EQ(columns[19], "e f ");
  // The values themselves are kept as the host and the caller gave them.
  EXPECT_EQ(response.GetDescription(), "THANK, YOU\r\nNEXT");
}

}  // namespace
}  // namespace quorlen::testing
