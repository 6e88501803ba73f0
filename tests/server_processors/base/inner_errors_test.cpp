// An error inside the server told by how far the transaction's call got: not
// sent before it, of unknown outcome from it on (never a decline), and the
// row's answer left standing once the record carries it; each in the words
// every reader of an answer reads the same way. The routes' own cases run
// against their links (inner_error tests of first/, gift/, efsnet/).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processing_texts.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

constexpr const char* kCard = "4111111111111111";

// A record a link half wrote before its step broke off: an approval no row says.
TQVTran HalfWritten() {
  TQVTran tran;
  tran.ACCOUNT = kCard;
  tran.AMOUNT = "12.50";
  tran.RESULT_SUCCESS = true;
  tran.RESULT_APPROVALCODE = "123456";
  tran.RESULT_DESCRIPTION = "Approved";
  return tran;
}

TEST(InnerErrorsTest, AnErrorIsToldByHowFarTheCallGot) {
  struct Case {
    const char* name;
    std::function<void()> beforeTheError;  // what the step's link did first
    TOutcome outcome;
    std::string description;
    int type = ttPurchase;  // the transaction's kind, named in the audit by its name
  };
  const std::vector<Case> cases = {
      {"nothing went", [] {}, TOutcome::NotSent, WithNotSent(kProcessingError)},
      {"the request may have gone", [] { MarkCallMayHaveGone(); }, TOutcome::Unknown,
       WithOutcomeUnknown(kProcessingError)},
      {"an e-check void may have gone", [] { MarkCallMayHaveGone(); }, TOutcome::Unknown,
       WithOutcomeUnknown(kProcessingError), ttECheckVoid},
      {"a gift redemption may have gone", [] { MarkCallMayHaveGone(); }, TOutcome::Unknown,
       WithOutcomeUnknown(kProcessingError), ttGiftPurchase},
      {"it may have gone, its reversal due as after a time-out", [] { MarkCallMayHaveGone(true); },
       TOutcome::ReversalDue, WithReversalDue(WithOutcomeUnknown(kProcessingError))},
      {"the record says what the call's row keeps", [] {
         MarkCallMayHaveGone();
         MarkCallAnswered();
       },
       TOutcome::Approved, "Approved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TraceCapture trace;
    TQVTran tran = HalfWritten();
    tran.TRANSACTIONTYPE = c.type;
    RunGuarded("PurchaseTransaction", tran, [&] {
      c.beforeTheError();
      throw std::runtime_error("broken");
    });
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome);
    EXPECT_EQ(tran.RESULT_DESCRIPTION, c.description);
    EXPECT_TRUE(trace.Contains("ERROR: PurchaseTransaction- broken"));
    // An outcome the server does not know is named with the card masked.
    EXPECT_EQ(trace.Contains("OUTCOME UNKNOWN - " + std::string(kBrokenOffByError) + " (" + MaskAccount(kCard) +
                             " - 12.50 - " + TQVTran::TranTypeName(c.type) + ")"),
              c.outcome == TOutcome::Unknown || c.outcome == TOutcome::ReversalDue);
    EXPECT_FALSE(trace.Contains(" - type "));
    EXPECT_FALSE(trace.Contains(kCard));
  }
}

TEST(InnerErrorsTest, ALinksOwnWordsOfAnUnknownOutcomeStayWithTheirCode) {
  TQVTran tran;
  tran.RESULT_APPROVALCODE = "H32";
  tran.RESULT_DESCRIPTION = WithOutcomeUnknown("Time out");
  RunGuarded("TimeOutReversal", tran, [] {
    MarkCallMayHaveGone();
    throw std::runtime_error("broken");
  });
  EXPECT_EQ(tran.RESULT_APPROVALCODE, "H32");
  EXPECT_EQ(tran.RESULT_DESCRIPTION, WithOutcomeUnknown("Time out"));
}

// A step's call goes on to the steps around it: an error there is told by
// that call, and a later step that sends nothing does not make it unsent.
TEST(InnerErrorsTest, TheMarkOfAStepGoesOnToTheStepsAroundIt) {
  struct Case {
    const char* name;
    std::function<void(TQVTran&)> inner;
    TOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"its call went and the step wrote its answer",
       [](TQVTran& tran) {
         MarkCallMayHaveGone();
         tran.RESULT_DESCRIPTION = "CARD EXPIRED";
       },
       TOutcome::Declined},
      {"its call went and broke off, answered unknown",
       [](TQVTran& tran) {
         RunGuarded("inner", tran, [] {
           MarkCallMayHaveGone();
           throw std::runtime_error("inner");
         });
       },
       TOutcome::Unknown},
      {"its call went; a later step of the transaction breaks before its own call",
       [](TQVTran& tran) {
         MarkCallMayHaveGone();
         tran.RESULT_DESCRIPTION = "AP DUPE";
         RunGuarded("Override", tran, [] { throw std::runtime_error("override"); });
       },
       TOutcome::Unknown},
      {"it sent nothing", [](TQVTran&) {}, TOutcome::NotSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TraceCapture trace;
    TQVTran tran;
    RunGuarded("Execute", tran, [&] {
      RunGuarded("ProcessTransaction", tran, [&] {
        RunGuarded("Route", tran, [&] { c.inner(tran); });
        // A later step of the line that sends nothing.
        RunGuarded("Next", tran, [] {});
        throw std::runtime_error("outer");
      });
    });
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
  }
}

TEST(InnerErrorsTest, AReaderThatFailsOnceReadsTheRowAgainAndTwiceIsUnknown) {
  for (const int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    const testing::TraceCapture trace;
    TQVTran tran;
    int reads = 0;
    RunGuarded("PurchaseTransaction", tran, [&] {
      MarkCallMayHaveGone();
      ReadCallRow("GetTranResultCode", tran, [&] {
        tran.RESULT_SUCCESS = true;
        tran.RESULT_DESCRIPTION = "Approved";
        if (++reads <= failures) throw std::runtime_error("database is locked");
      });
    });
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION),
              failures == 1 ? TOutcome::Approved : TOutcome::Unknown);
    EXPECT_TRUE(trace.Contains("ERROR: GetTranResultCode- database is locked; the call's row is read again"));
  }
}

}  // namespace
}  // namespace quorlen
