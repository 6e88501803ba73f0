// The gift rows of a terminal without the transaction database come from the
// real QorlnSrv's answer and are those its database gives (row numbers aside).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/crypto/encryption_key.h"
#include "common/store/gift_detail_items.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "platform/system_root.h"
#include "terminal/submission/report_query_files.h"
#include "tests/common/submission/remote_terminal_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// Sets the date alone. As the end of a range it still takes in that day's rows at 10:00.
LocalDateTime March(int day) {
  LocalDateTime t;
  t.year = 2006;
  t.month = 3;
  t.day = day;
  return t;
}

using GiftReportServerTest = testing::RemoteTerminalTest;

TEST_F(GiftReportServerTest, TheServersAnswerHoldsTheRowsOfItsDatabase) {
  PrepareDefaultInstallation(installation_);
  StartKeyService();
  LaunchServer();
  // The minus may stand before or after the digits; both forms must come through the server
  // unchanged.
  const char* amounts[] = {"5000", "-1250", "1250-", "700"};  // as FennickCom and the web link store them
  for (int i = 0; i < 4; ++i) {
    TQVTransactionValues v;
    v.QVPROCESSOR = "3";
    v.TRANTYPE = i == 0 ? "400" : "402";
    v.ACCOUNT = "6035710000001111";
    v.ACCOUNTTYPE = "GFT";
    v.ACCOUNTENTRY = "S";
    v.RESULTCODE = "0000";
    v.AMT = amounts[i];
    // The commas here and in the description must survive the trip through the answer as part of
    // one value.
    v.GIFT_BALANCEAMT = "1,000";
    v.DESCRIPTION = "Approved, thank you";
    // i % 3 + 1 gives days 1, 2, 3 and 1 again, so the first day holds two rows.
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2006-03-0" + std::to_string(i % 3 + 1) + " 10:00:00";
    ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
  }
  // Rows of other processors inside the same dates. They must stay out of the gift rows: four are
  // expected, not seven.
  for (const char* processor : {"1", "2", "999"}) {
    TQVTransactionValues v;
    v.QVPROCESSOR = processor;
    v.TRANTYPE = "1";
    v.ACCOUNT = "4111111111111111";
    v.AMT = "100";
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2006-03-02 10:00:00";
    ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
  }
  // Read directly while this machine still has the database; after BecomeRemoteTerminal, Load has
  // to get its rows from the server.
  TReportGCDetailItems fromDatabase;
  fromDatabase.LoadFromDatabase("Date Range", {}, March(1), March(3));
  ASSERT_EQ(fromDatabase.Count(), 4);

  BecomeRemoteTerminal();

  TReportGCDetailItems items;
  items.Load("Date Range", {}, March(1), March(3));
  EXPECT_EQ(items.ErrorText(), "");
  ASSERT_EQ(items.Count(), fromDatabase.Count());
  for (int i = 0; i < items.Count(); ++i) EXPECT_EQ(items.Row(i).Texts, fromDatabase.Row(i).Texts) << i;
  // Equal texts would not reveal an account that is wrong on both sides, so one is checked against
  // the number stored.
  EXPECT_EQ(items.Row(0).Texts[gcACCOUNT], "6035710000001111");
}

}  // namespace
}  // namespace quorlen
