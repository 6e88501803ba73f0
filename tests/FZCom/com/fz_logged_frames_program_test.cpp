// What FennickCom logs of a frame does not depend on the request in hand: a
// gift host that sends its answer once more after the ACK leaves it waiting
// on the held line, where the next request (a batch close-out, whose own
// answer carries no account) finds it. The program logs it all the same
// with the account masked, and no file under the root holds the card.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/logged_text.h"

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

// The real program's traffic log, left by earlier days a few bytes short of
// its bound: the first entry of the day's first call would pass it, so the
// file is moved aside whole and the call is logged into a new file under its
// name.
TEST_F(FZTransactionsTest, TheTrafficLogAtItsBoundIsMovedAsideByTheNextCall) {
  const std::uintmax_t limit = LogSinkRule(TLogSink::LinkTraffic).fileLimit;
  const string file = root_.File("FZ/txrx.log");
  root_.Write("FZ/txrx.log", "\n(027)12/12/2026 18:00:00.000 <   >(017)LAST OF YESTERDAY");
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(limit - 8)), 0);
  StartHost({}, ", \"approve\": true, \"response\": \"0045\"");
  string code = "kept";
  ASSERT_EQ(storeValue_->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(root_.File("FZ"))) {
    if (entry.path().filename().string().starts_with("txrx.log ")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(aside[0]), limit - 8);
  const string log = root_.Read("FZ/txrx.log");
  EXPECT_LT(log.size(), std::size_t{4096});
  EXPECT_NE(log.find("DIALING " + string(kGiftNumber)), string::npos) << log;
  EXPECT_NE(log.find("<XMT>"), string::npos) << log;
  EXPECT_NE(log.find("<RCV>"), string::npos) << log;
}

}  // namespace
}  // namespace quorlen::testing
