// The processing server's connection manager with the real FennickCom
// registered: it creates FennickCom's objects, starts its engine and drops
// its held line when it is freed.
#include <chrono>
#include <thread>

#include "common/base/qv_constants.h"
#include "platform/ini_file.h"
#include "server/processing/connection_manager.h"
#include "tests/FZCom/com/fz_transactions_fixture.h"

namespace quorlen::testing {
namespace {

TEST_F(FZTransactionsTest, ConnectionManagerStartsFennickComAndDropsItsLineWhenFreed) {
  ASSERT_TRUE(ForceDirectories(root_.File("TWL")));
  TMemIniFile settings(MapPath(TwlIniPath));
  settings.WriteString("PROCESSOR", "CREDITCARD", "CONCORD");
  settings.WriteString("PROCESSOR", "GIFTCARD", "FENNICK");
  ASSERT_TRUE(settings.UpdateFile());
  StartModem({{"0104", SVAnswerOf("0104")}});

  auto manager = std::make_unique<TConnectionManager>();
  const std::shared_ptr<IStoreValue> storeValue = manager->FennickComStoreValue();
  ASSERT_TRUE(storeValue && manager->FennickComGeneral());
  string code = "kept";
  // The engine runs: the call reaches the host and holds the line afterwards.
  ASSERT_EQ(storeValue->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, "6035710000001234", "", "1500", "", "", "",
                                        code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0000");
  EXPECT_TRUE(modem_->Details("hangup").empty());

  manager.reset();
  const auto end = MonotonicNow() + std::chrono::seconds(10);
  while (modem_->Details("hangup").empty() && MonotonicNow() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(modem_->Details("hangup").empty()) << "the held line was not dropped";
}

}  // namespace
}  // namespace quorlen::testing
