#pragma once
// A root with a transaction database, and rows of unknown outcome stored as
// the link servers store them, for the tests of the reversals due.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "server/processors/base/due_reversals.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

class TDueRowsTest : public TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    // Each test's links start unknown, their pauses by the test's clock.
    SetReversalPauseClockForTesting([this] { return pauseClock_.load(); });
    ASSERT_TRUE(ForceDirectories(std::filesystem::path(TQVDatabase::GetDatabasePath()).parent_path()));
    TQVDatabase().VerifyAndUpgrade();
  }
  void TearDown() override {
    SetReversalPauseClockForTesting({});
    TempRootTest::TearDown();
  }

  // The first processor's link (no store of its own, type 1 by default)
  // whose host answers each try by `send`.
  static TDueReversalLink FirstProcessorLink(std::function<TReversalTry(TDueReversal&)> send) {
    return {.Operation = "ReverseDueCalls",
            .Kind = "sale",
            .Processor = 1,
            .Merchant = {},
            .DefaultType = "1",
            .CanReverse = true,
            .Send = std::move(send)};
  }

  // The first processor's link whose host takes every reversal back,
  // counting them in `sent`; `during` runs (once) while one is out, between
  // its claim and its settling. The link tells when its reader took the
  // answer in: after `during`, or (`answerReadFirst`) before it, the call
  // returning only after it.
  static TDueReversalLink TakingBackLink(int& sent, std::function<void()>& during, bool answerReadFirst = false) {
    return FirstProcessorLink([&sent, &during, answerReadFirst](TDueReversal&) {
      ++sent;
      TReversalTry answer{true, true, "00", true};
      if (answerReadFirst) answer.AnsweredAt = MomentNow();
      if (during) std::exchange(during, {})();
      if (!answerReadFirst) answer.AnsweredAt = MomentNow();
      return answer;
    });
  }

  // The links' pauses see this much more time gone.
  void PassTime(std::chrono::seconds gone) { pauseClock_ = pauseClock_.load() + gone; }
  std::chrono::steady_clock::time_point PauseClock() const { return pauseClock_.load(); }

  // Stores a row of the processor and gives its id.
  static std::string Store(const std::string& processor, const std::string& result, const std::string& reason,
                           const std::string& note = {}, const std::string& claim = {},
                           const std::string& cents = "1050") {
    TQVTransactionValues v;
    v.QVPROCESSOR = processor;
    v.TRANTYPE = "1";
    v.ACCOUNT = "4111111111111111";
    v.ACCOUNTX = "XXXXXXXXXXXX1111";
    v.AMT = cents;
    v.RESULTCODE = result;
    if (result == kOutcomeUnknownCode) v = UnknownOutcomeRow(v, reason, note);
    v.REVERSALNO = claim;
    TQVDatabase database;
    EXPECT_TRUE(database.InsertTransaction(
        v, LinkRowWriter(processor == "3" ? TLinkServer::FennickCom : TLinkServer::KdrCom)));
    database.Exec("select max(QVID) from QVTRANSACTION");
    return database.Next() ? database.Column(1).AsString() : "";
  }

  // The row's description and REVERSALNO, "|" between them.
  static std::string Description(const std::string& qvid) {
    TQVDatabase database;
    database.Exec("select DESCRIPTION || '|' || coalesce(REVERSALNO, '') from QVTRANSACTION where QVID = ?", {qvid});
    return database.Next() ? database.Column(1).AsString() : "<no row>";
  }

 private:
  std::atomic<std::chrono::steady_clock::time_point> pauseClock_{std::chrono::steady_clock::now()};
};

}  // namespace quorlen::testing
