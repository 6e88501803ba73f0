// A loyalty record line while the encryption library is missing: its own
// program, so that no earlier load of the same process hides the missing
// library. The account never reaches the file in clear.
#include "FZCom/messages/loyalty_responses.h"
#include "common/base/qv_exception.h"
#include "linkservers/support/videre_binding.h"
#include "platform/system_root.h"
#include "tests/FZCom/messages/response_cases.h"

namespace quorlen::testing {
namespace {

class UnencryptedRecordLineTest : public FZRequestTest {
 protected:
  void SetUp() override {
    FZRequestTest::SetUp();
    ASSERT_TRUE(ForceDirectories(root_.File("programs")));
    SetVidereFolderForTesting(root_.File("programs"));
  }
  void TearDown() override {
    SetVidereFolderForTesting("");
    FZRequestTest::TearDown();
  }
};

TEST_F(UnencryptedRecordLineTest, AnAccountThatCannotBeEncryptedIsRefused) {
  const string answer =
      Answer(AnswerHead("0204", "0100", ' ', kLoyDateTime) + "S6000|    H1|100|50|25|X|F6|" + "a|b|c|d|e|f|  BALANCE|");
  CLoyBalEnquiryResp inquiry("LOYALTY TRANSACTION", "LOY BALANCE INQUIRY", answer);
  EXPECT_THROW(inquiry.GetTransactionRecord(std::make_from_tuple<CLoyBalEnquiryReq>(Leading())), EQuorlenError);

  // A batch close has no account to encrypt.
  CLoyBatchCloseResp close("LOYALTY TRANSACTION", "LOY BATCH CLOSE",
                           Answer(AnswerHead("0210", "0000", ' ', kLoyDateTime) + "H9|100|50|25|X|F6|"));
  const CLoyBatchCloseReq request("", "", "12", "1", "2", "3", 1, "7", "0", "1", string("GIFT"), string("7"),
                                  string("700"), string("70"));
  EXPECT_TRUE(close.GetTransactionRecord(request).starts_with("LOYALTY TRANSACTION , LOY BATCH CLOSE , 0 , 0000 , "));
}

}  // namespace
}  // namespace quorlen::testing
