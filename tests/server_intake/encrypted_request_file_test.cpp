// Requests that the system's own programs write encrypted (the terminal's
// card, debit, gift and check requests, the offline file): read in memory,
// held as they came, answered as any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypto/qv_encrypt.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

const std::string kSale = "\"QV_SALE\",\"\",\"10.00\",\"\",\"\",\"\",\"\",\"\",\"4111111111111111\",\"1229\"";

std::string Encrypted(const std::string& text) { return TQVEncrypt().EncryptString(text); }

class EncryptedRequestTest : public RequestFolderTest {
 protected:
  // Processes the request file, approving each transaction read; gives the
  // amounts read (empty for a line not read as a transaction) and what the
  // hold file held meanwhile.
  std::vector<std::string> Process(const std::string& name, const std::string& holdName, std::string& held) {
    std::vector<std::string> amounts;
    TRequest request(TRequest::kFileRequest, InFolder(name), "", "", nullptr);
    EXPECT_TRUE(ProcessInCallingOrder(request, [&](int index, TQVTran& tran) {
      if (index == 0) held = ReadFile(holdName);
      amounts.push_back(tran.TRANSACTIONTYPE == ttNone ? std::string() : tran.AMOUNT);
      if (tran.TRANSACTIONTYPE == ttNone) return;
      tran.RESULT_SUCCESS = true;
      tran.RESULT_APPROVALCODE = "AP" + std::to_string(index);
    }));
    return amounts;
  }
};

TEST_F(EncryptedRequestTest, CommaSeparatedLinesAreDecryptedInMemory) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> amounts;
    std::string answer;
    bool heldAsWritten;
  } cases[] = {
      {"one encrypted request", Encrypted(kSale) + "\r\n", {"10.00"}, "\"YAP0\"\r\n", true},
      {"encrypted and clear lines",
       Encrypted(kSale) + "\r\n" + "\"QV_SALE\",\"\",\"2.00\"\r\n" + "QV_SALE,,3.00\r\n" +
           Encrypted("QV_SALE,,4.00") + "\r\n",
       {"10.00", "2.00", "3.00", "4.00"},
       "\"YAP0\"\r\n\"YAP1\"\r\n\"YAP2\"\r\n\"YAP3\"\r\n",
       false},
      // One block of cipher text: too short to be an encrypted request.
      {"a line that does not decrypt is read as it stands", "QUJDREVGR0g=\r\n",
       {""},
       "\"N Unrecognized transaction file format\"\r\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("T1.req", c.content);
    std::string held;
    EXPECT_EQ(Process("T1.req", "T1.hld", held), c.amounts);
    EXPECT_EQ(ReadFile("T1.ans"), c.answer);
    if (c.heldAsWritten) {
      EXPECT_EQ(held, c.content) << "held as it came";
    } else {
      EXPECT_EQ(HeldRequest(held), c.content);
    }
    EXPECT_EQ(held.find("4111111111111111"), std::string::npos);
    EXPECT_FALSE(Exists("T1.hld"));
    std::remove(InFolder("T1.ans").c_str());
  }
}

TEST_F(EncryptedRequestTest, AnEncryptedXmlRequestIsDecryptedInMemory) {
  const std::string document =
      "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
      "<AMOUNT>12.00</AMOUNT><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>1229</EXPIRATION></TRANSACTION>"
      "</QVTRANSACTION>";
  const std::string content = Encrypted(document) + "\r\n";
  Write("X1.qvr", content);
  std::string held;
  EXPECT_EQ(Process("X1.qvr", "X1.QVHLD", held), std::vector<std::string>{"12.00"});
  EXPECT_EQ(held, content);
  const std::string answer = ReadFile("X1.QVA");
  EXPECT_NE(answer.find("<RESULT_APPROVALCODE>AP0</RESULT_APPROVALCODE>"), std::string::npos) << answer;
  EXPECT_FALSE(Exists("X1.QVHLD"));
}

}  // namespace
}  // namespace quorlen
