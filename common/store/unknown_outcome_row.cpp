/*
 * Builds, stores, reports and reads back the row of a call whose outcome is unknown.
 * UnknownOutcomeRow turns the request's values into such a row, and StoreUnknownOutcome hands it
 * to the common store path. What becomes of the call later is kept as notes in the description,
 * each after "; ", and UnknownOutcomeState derives the state from them, so the wording of the
 * notes and the tests here must change together.
 */
#include "common/store/unknown_outcome_row.h"

#include <string_view>

#include "common/base/text_helpers.h"
#include "common/store/qv_schema.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

using V = TQVTransactionValues;

// Serves both writing and recognising the note. It must stay lower case, because
// UnknownOutcomeState compares it with a lower-cased note.
constexpr const char* kSettledBy = "settled by ";

// The columns only a host's answer fills: none of them is known.
constexpr std::string V::*kAnswerColumns[] = {
    &V::APPROVALCODE,         &V::AUTHCHAR,             &V::AUTHORIZATIONNO,      &V::AUTHTRANSID,
    &V::AVSRESULT,            &V::CVVRESULT,            &V::ITEMNO,               &V::BATCHNO,
    &V::BATCHAMT,             &V::DATE_TIME,            &V::HOSTTRANSID,          &V::REVERSALNO,
    &V::DEBIT_ACCOUNTTYPE,    &V::DEBIT_REFERENCENO,    &V::DEBIT_TRACENO,        &V::GIFT_BALANCEAMT,
    &V::GIFT_PREVBALANCEAMT,  &V::SETTLE_BATCHCNT,      &V::SETTLE_CCPURCHASECNT, &V::SETTLE_CCPURCHASEAMT,
    &V::SETTLE_CCRETURNCNT,   &V::SETTLE_CCRETURNAMT,   &V::SETTLE_DBPURCHASECNT, &V::SETTLE_DBPURCHASEAMT,
    &V::SETTLE_DBRETURNCNT,   &V::SETTLE_DBRETURNAMT,   &V::QVID,
};

}  // namespace

TQVTransactionValues UnknownOutcomeRow(TQVTransactionValues request, const std::string& reason,
                                       const std::string& reversalNote) {
  // The request is a copy, so the caller's values stay untouched. Clearing keeps a value left in
  // an answer column from passing as the host's.
  for (std::string V::*column : kAnswerColumns) (request.*column).clear();
  request.RESULTCODE = kOutcomeUnknownCode;
  request.DESCRIPTION =
      CutAtPhrase(std::string(kOutcomeUnknownText) + (reason.empty() ? "" : " - " + reason), kQVDescriptionWidth);
  // Added after the cut, so that the cut above falls on the reason and not on the note.
  if (!reversalNote.empty()) request.DESCRIPTION = WithReversalNote(request.DESCRIPTION, reversalNote);
  return request;
}

// An exact comparison: a padded or lower-case code does not count.
bool IsUnknownOutcome(const std::string& resultCode) { return resultCode == kOutcomeUnknownCode; }

std::string SettledNote(const std::string& what) { return std::string(kSettledBy) + what; }

// Only the text after the last "; " is looked at: "...; reversal due; settled by a void, item
// 1234" gives "a void, item 1234". A note added behind the settling one would hide it.
std::string SettledByNote(const std::string& description) {
  const std::size_t at = description.rfind("; ");
  if (at == std::string::npos) return {};
  const std::string note = description.substr(at + 2);
  return note.starts_with(kSettledBy) ? note.substr(std::string_view(kSettledBy).size()) : std::string();
}

TUnknownOutcomeState UnknownOutcomeState(const std::string& description) {
  using S = TUnknownOutcomeState;
  // The notes follow the reason, each after "; "; the reason itself says
  // nothing of a reversal, so only the notes are read.
  S state = S::Unknown;
  // Starts at the first separator, so the reason is skipped, and goes through every note so that a
  // later one overrides. With "...; reversal due; settled by a void, item 1234" the state becomes
  // ReversalDue, then Settled. A note matching no test leaves the state as it was.
  for (size_t at = description.find("; "); at != std::string::npos; at = description.find("; ", at + 2)) {
    const size_t end = description.find("; ", at + 2);
    const std::string note =
        LowerCase(description.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2));
    if (note.starts_with("reversed")) {
      // The order of the tests matters: a note such as "reversal declined, sent twice" must be
      // taken as declined before the looser test for " sent" sees it.
      state = S::Reversed;
    } else if (note.starts_with("reversal") && (note.find("declined") != std::string::npos ||
                                                note.find("not approved") != std::string::npos)) {
      state = S::ReversalDeclined;
    } else if (note.find("reversal") != std::string::npos &&
               (note.find(" due") != std::string::npos || note.find(" sent") != std::string::npos)) {
      state = S::ReversalDue;
    } else if (note.starts_with("not reversed") || note == MayStandNote()) {
      // Nothing took it back that the program knows of: the owner checks it with the processor.
      state = S::Unknown;
    } else if (note.starts_with(kSettledBy)) {
      state = S::Settled;
    }
  }
  return state;
}

const char* UnknownOutcomeStateName(TUnknownOutcomeState state) {
  switch (state) {
    case TUnknownOutcomeState::Reversed:
      return "REVERSED";
    case TUnknownOutcomeState::ReversalDeclined:
      return "REV DECLINED";
    case TUnknownOutcomeState::ReversalDue:
      return "REVERSAL DUE";
    case TUnknownOutcomeState::Settled:
      return kSettledState;
    case TUnknownOutcomeState::Unknown:
      break;
  }
  // Unknown leaves the switch by its break and ends here, as would a value outside the enum.
  return "UNKNOWN";
}

// The row goes in without a reversal note, and thus reads as Unknown until a note is added to its
// description.
TStoreOutcome StoreUnknownOutcome(TQVDatabase& database, const TQVTransactionValues& request,
                                  const std::string& reason, const TQVRowWriter& writer, TQVRowSpool& spool,
                                  std::string* storedId) {
  return StoreHostOutcome(database, UnknownOutcomeRow(request, reason), writer, spool, storedId);
}

std::string ReportUnknownOutcome(const std::string& operation, const TQVTransactionValues& row,
                                 const std::string& reason, const std::string& eventSource) {
  // The plain account is masked only when no masked one is at hand, and is never put into the text
  // itself.
  const std::string account = row.ACCOUNTX.empty() ? MaskAccount(row.ACCOUNT) : row.ACCOUNTX;
  // The reason comes as its own argument because the row's description may hold it shortened. Only
  // account, amount and type are read from the row, which UnknownOutcomeRow leaves as they were,
  // so the request's own values serve as well.
  const std::string text = operation + ": " + kOutcomeUnknownText + " - " + reason + " (" + account + " - " +
                           row.AMT + " - " + TranKindText(row.TRANTYPE) + ")";
  AuditHostOutcome(operation, text, eventSource, TEventType::Warning);
  return text;
}

}  // namespace quorlen
