#pragma once
// The descriptions a wait for the server's answer ends with when no usable
// answer came: the terminal's and the not-captured tool's own words, kept as
// the point of sale has always read them, each meaning one outcome of the
// table (outcome_words.h). A request withdrawn before the server took it
// (the time-out, the clerk's cancel, the server's end) was never sent and may
// be run again; one the server took and never answered, or whose answer
// cannot be read, is of unknown outcome: the server may have had it approved.
#include <optional>
#include <span>
#include <string>

#include "common/com/outcome_words.h"

namespace quorlen {

// Withdrawn unanswered once the time-out passed: the server never saw it.
inline constexpr const char* kTransactionTimeOut = "Transaction time-out";
// The clerk withdrew it before the server took it.
inline constexpr const char* kTransactionCanceled = "Transaction canceled";
// Taken by the server and not finished when the wait gave up.
inline constexpr const char* kTransactionStillHeld = "Transaction time-out - the server still holds the request";
// An answer that says nothing, or that could not be read where it lay.
inline constexpr const char* kNoTransactionResult = "No transaction result returned from server";
// An answer file without a line, or whose first line is no whole answer.
inline constexpr const char* kInvalidAnswerFile = "Transaction Error - Invalid answer file";
// The server beside the terminal ended while the wait went on, before it
// took the request (withdrawn then: no server ever sends it), or after.
inline constexpr const char* kServerEndedUntaken = "Quorlen Server ended - the request was not taken";
inline constexpr const char* kServerEndedTaken = "Quorlen Server ended - the request was taken and not answered";

// What the clerk is told first of a request the terminal withdrew before the
// server took it: its own cause, not the processor's.
inline constexpr const char* kTimedOutClerkText =
    "Not sent: the server did not take the request in time, so it never reached the processor. "
    "It may be run again.";
inline constexpr const char* kServerEndedClerkText =
    "Not sent: the Quorlen Server ended before it took the request, so it never reached the processor. "
    "It may be run again.";
inline constexpr const char* kCanceledClerkText =
    "Not sent: the clerk cancelled the request before the server took it, so it never reached the processor. "
    "It may be run again.";

struct TWaitEnd {
  const char* description;
  TOutcome outcome;
  // The clerk's first sentence in place of the outcome's; empty: the outcome's.
  const char* clerk = "";
};

// One row per description above. A time-out after the server took the
// request carries kOutcomeUnknownNote instead, which every reader tells.
std::span<const TWaitEnd> WaitEndsTable();

// The outcome of a description that is one of the table's, as it stands.
std::optional<TOutcome> WaitEndOutcome(const std::string& description);
// The clerk's first sentence of such a description where it has its own; null otherwise.
const char* WaitEndClerkText(const std::string& description);

}  // namespace quorlen
