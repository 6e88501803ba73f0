// What FennickCom logs of a frame does not depend on the request in hand: a
// gift host that sends its answer once more after the ACK leaves it waiting
// on the held line, where the next request (a batch close-out, whose own
// answer carries no account) finds it. The program logs it all the same
// with the account masked, and no file under the root holds the card.
#include <chrono>
#include <thread>

#include "tests/FZCom/com/fz_transactions_fixture.h"
#include "tests/support/card_number_scan.h"

namespace quorlen::testing {
namespace {

const string kAccount = "6035710000001234";

TEST_F(FZTransactionsTest, AnAnswerRepeatedOnTheHeldLineIsLoggedMaskedBeforeACloseOut) {
  StartHost({}, ", \"approve\": true, \"response\": \"0045\", \"stale\": 0.1");
  string code = "kept";
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1000", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  // The answer again, after the ACK, on the line the link holds.
  const auto repeated = [this] { return modem_->Details("stale").size(); };
  for (int i = 0; i < 1200 && repeated() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(repeated(), 1u);
  ASSERT_EQ(storeValue_->SVBatchCloseOutReq("12", "1", "2", "", "", "3", "7", "0", "1", "GC", "3", "1500", "", "", "",
                                            code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(Messages().size(), 2u);

  const string log = root_.Read("FZ/txrx.log");
  EXPECT_NE(log.find("AN ANSWER WAITED BEFORE THE REQUEST"), string::npos) << log;
  // The redemption's answer shows its account masked twice: as its own
  // answer and as the frame that waited.
  std::size_t masked = 0;
  for (std::size_t at = log.find("XXXXXXXXXXXX1234"); at != string::npos; at = log.find("XXXXXXXXXXXX1234", at + 1)) {
    ++masked;
  }
  EXPECT_GE(masked, 3u) << log;  // the request and both answers
  // The simulated host's record and script are the test's own (the record's
  // hex of digits makes runs of digits that may pass the card check).
  ExpectNoCardNumbers(root_.Path(), {"modem-record", "modem-script.json"});
}

}  // namespace
}  // namespace quorlen::testing
