// The time-out reversal of a call just left of unknown outcome: its row is
// found by the call's mark, and the reversal goes from that row as every due
// one does (claimed first, settled only by the host's answer), never while
// another program holds it, never twice.
#include "server/processors/base/due_reversals.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/store/call_journal.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/unknown_outcome_row.h"
#include "platform/system_root.h"
#include "tests/server_processors/base/due_rows_fixture.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class DueRowReversalTest : public testing::TDueRowsTest {
 protected:
  // The first processor's link whose host gives `answer` to each try, counted.
  TDueReversalLink Link(const TReversalTry& answer) {
    return {.Operation = "TimeOutReversal",
            .Kind = "sale",
            .Processor = 1,
            .Merchant = {},
            .DefaultType = "1",
            .CanReverse = true,
            .Send = [this, answer](TDueReversal& due) {
              sentTypes_.push_back(due.Type);
              return answer;
            }};
  }

  std::vector<std::string> sentTypes_;
};

TEST_F(DueRowReversalTest, TheRowOfTheCallIsTheNewestOfUnknownOutcomeAfterItsMark) {
  const std::string before = Store("1", kOutcomeUnknownCode, "earlier");
  EXPECT_EQ(UnknownOutcomeRowAfter(1, std::stoll(before)), "");
  (void)Store("1", "000", "");
  const std::string call = Store("1", kOutcomeUnknownCode, "no usable answer");
  (void)Store("3", kOutcomeUnknownCode, "another processor's");
  EXPECT_EQ(UnknownOutcomeRowAfter(1, std::stoll(before)), call);
}

// Each row due, as the host answers its one try: the note the row is left
// with, a reason cut for the column before the note ever is.
TEST_F(DueRowReversalTest, TheHostsAnswerAloneSettlesTheRow) {
  const std::string longReason = std::string(kNoUsableAnswer) + " (" + std::string(120, 'x') + ")";
  struct Case {
    const char* name;
    TReversalTry answer;
    std::string left;
  } const cases[] = {
      {"reversed", {true, true, "00"}, ReversedNote()},
      {"declined", {true, false, "051"}, ReversalDeclinedNote("051")},
      {"no host", {false, false, "H32"}, ReversalDueNote("2", 1)},
      {"no answer", {false, false, "H09", true}, ReversalDueNote("2", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sentTypes_.clear();
    const std::string row = Store("1", kOutcomeUnknownCode, longReason, ReversalDueNote("2"));
    const std::optional<TReversalTry> tried = ReverseDueRow(Link(c.answer), row);
    ASSERT_TRUE(tried.has_value());
    EXPECT_EQ(tried->Answered, c.answer.Answered);
    EXPECT_EQ(sentTypes_, std::vector<std::string>{"2"});
    const std::string now = Description(row);
    EXPECT_TRUE(now.starts_with(std::string(kOutcomeUnknownText) + " - " + kNoUsableAnswer)) << now;
    const std::size_t bar = now.rfind('|');
    EXPECT_TRUE(now.substr(0, bar).ends_with("; " + c.left)) << now;
    EXPECT_LE(bar, kQVDescriptionWidth);
    // Unanswered, the row keeps the time of its next try.
    EXPECT_EQ(ReadReversalNextTry(now.substr(bar + 1)).has_value(), !c.answer.Answered) << now;
  }
}

// Rows the call's own try must leave alone: nothing goes for them.
TEST_F(DueRowReversalTest, NothingGoesForARowNotDueOrHeldByAnother) {
  const std::string liveClaim = std::to_string(::getppid()) + "@" + std::to_string(std::time(nullptr));
  const std::string rows[] = {
      Store("1", kOutcomeUnknownCode, kNoUsableAnswer),                         // owes no reversal
      Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversedNote()),          // settled
      Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"), liveClaim),  // another's try
      Store("3", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1")),    // another processor's
      Store("1", "000", ""),                                                    // answered
      "999999",                                                                 // none
      "",
  };
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    const std::string before = row.empty() || row == "999999" ? "" : Description(row);
    EXPECT_FALSE(ReverseDueRow(Link({true, true, "00"}), row).has_value());
    if (!before.empty()) {
      EXPECT_EQ(Description(row), before);
    }
  }
  EXPECT_TRUE(sentTypes_.empty());
  // The same row twice: the second finds it settled.
  const std::string row = Store("1", kOutcomeUnknownCode, kNoUsableAnswer, ReversalDueNote("1"));
  EXPECT_TRUE(ReverseDueRow(Link({true, true, "00"}), row).has_value());
  EXPECT_FALSE(ReverseDueRow(Link({true, true, "00"}), row).has_value());
  EXPECT_EQ(sentTypes_, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace quorlen
