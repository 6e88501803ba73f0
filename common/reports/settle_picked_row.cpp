#include "common/reports/settle_picked_row.h"

#include <optional>
#include <string_view>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/reports/open_unknown_outcomes.h"
#include "common/reports/report_detail_items.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/qv_database.h"
#include "common/store/reversal_notes.h"
#include "common/store/row_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

constexpr int kPickedRowProcessor = 1;
constexpr int kVoidTypeCode = 6;

bool SameMerchant(const std::string& a, const std::string& b) { return UpperCase(Trim(a)) == UpperCase(Trim(b)); }

// The row's date and time as the picker shows them: a row of unknown outcome
// is dated by the local time it was made.
std::string MarkOf(const std::string& hostTime, const std::string& localTime) {
  const std::string& time = Trim(hostTime).empty() ? localTime : hostTime;
  return PickedRowMark(FormatDateMMDDYY(SqlDateToYYYYMMDD(time)), FormatTimeHHNNSS(SqlDateToHHNNSS(time)));
}

// The void's item is one the store holds an approved row of: the host voided
// that row, not the call of unknown outcome.
bool VoidsAStoredRow(TQVDatabase& database, const TPickedRowSettle& settle) {
  database.ExecWaiting(
      "select RESULTCODE, MERCHANTID from QVTRANSACTION where QVPROCESSOR = ? and trim(ITEMNO) = ? and "
      "trim(BATCHNO) = ? and TRANTYPE <> ?",
      {kPickedRowProcessor, Trim(settle.ItemNo), Trim(settle.BatchNo), kVoidTypeCode});
  bool stored = false;
  while (database.Next()) {
    stored = stored || (IsFirstProcessorApproval(Trim(database.Column(1).AsString())) &&
                        SameMerchant(database.Column(2).AsString(), settle.MerchantID));
  }
  return stored;
}

struct TCandidate {
  std::string QVID;
  std::string Description;
};

// Why a picked row may no longer be voided or forced, from its notes as they
// are now; empty while it may.
std::string ClosedReason(const TRowNotes& now) {
  const TUnknownOutcomeState state = UnknownOutcomeState(now.Description);
  if (state == TUnknownOutcomeState::Reversed) {
    return "was reversed since it was listed: the processor approved its reversal and no money moved";
  }
  if (state == TUnknownOutcomeState::Settled || Trim(now.ReversalNo) == kSettledReversalNo) {
    return "was settled since it was listed";
  }
  if (ClaimInFlight(Trim(now.ReversalNo))) {
    return "is being reversed: its reversal is at the processor now and its answer decides whether the sale stands";
  }
  return {};
}

// The rows of unknown outcome the settle names, in their order (their state
// whatever it is).
std::vector<TCandidate> NamedRows(TQVDatabase& database, const TPickedRowSettle& settle) {
  database.ExecWaiting(
      "select QVID, TRANTYPE, ACCOUNT, AMT, DESCRIPTION, DATE_TIME, DATE_TIME_LOCAL, MERCHANTID from QVTRANSACTION "
      "where QVPROCESSOR = ? and RESULTCODE = ? order by QVID",
      {kPickedRowProcessor, kOutcomeUnknownCode});
  const TQVEncrypt decryptor;
  std::vector<TCandidate> named;
  while (database.Next()) {
    const auto text = [&](const char* name) { return database.FieldByName(name).AsString(); };
    const std::string type = TReportDetailItems::TranTypeName(Trim(text("TRANTYPE")));
    if (MarkOf(text("DATE_TIME"), text("DATE_TIME_LOCAL")) != settle.Mark ||
        !SameMerchant(text("MERCHANTID"), settle.MerchantID) || UnsignedCents(Trim(text("AMT"))) != settle.Cents ||
        !(settle.IsVoid ? VoidTakesBack(type) : ForceStandsFor(type))) {
      continue;
    }
    std::string account;
    if (!decryptor.TryDecryptString(text("ACCOUNT"), account) || account != settle.Account) continue;
    named.push_back({Trim(text("QVID")), text("DESCRIPTION")});
  }
  return named;
}

// The row claimed for the settle, or else the first open row of unknown
// outcome it names and may settle.
bool FindPickedRow(TQVDatabase& database, const TPickedRowSettle& settle, TCandidate& found) {
  for (const TCandidate& row : NamedRows(database, settle)) {
    if (!settle.QVID.empty() && row.QVID != settle.QVID) continue;
    const TUnknownOutcomeState state = UnknownOutcomeState(row.Description);
    if (state == TUnknownOutcomeState::Reversed || state == TUnknownOutcomeState::Settled) continue;
    found = row;
    return true;
  }
  return false;
}

}  // namespace

std::string PickedRowMark(const std::string& shownDate, const std::string& shownTime) {
  return shownDate + " " + shownTime;
}

TPickedRowCheck ClaimPickedRow(TQVDatabase& database, const TPickedRowSettle& settle, TPickedRowClaim& claim,
                               std::string& why) {
  claim = {};
  why.clear();
  if (Trim(settle.Mark).empty() || settle.Cents < 0) return TPickedRowCheck::NoRow;
  const std::vector<TCandidate> named = NamedRows(database, settle);
  if (named.empty()) return TPickedRowCheck::NoRow;
  // The first of the rows it names that may still be claimed; else why the
  // first may not.
  for (const TCandidate& row : named) {
    std::string closed;
    const std::string mine = ReversalClaim();
    const TRowNotesWritten result = RewriteRowNotes(
        database, row.QVID, kPickedSettleWriter, [&](const TRowNotes& now) -> std::optional<TRowNotes> {
          closed = ClosedReason(now);
          if (!closed.empty()) return std::nullopt;
          claim.PriorReversalNo = now.ReversalNo;
          return TRowNotes{now.Description, mine};
        });
    if (result == TRowNotesWritten::Written) {
      claim.QVID = row.QVID;
      claim.Claim = mine;
      return TPickedRowCheck::Claimed;
    }
    if (why.empty()) {
      why = !closed.empty() ? closed : "changed under every look at it";
    }
  }
  TransactLog(false, 0, "SettlePickedRow- the row of unknown outcome " + named.front().QVID + " (" +
                            MaskAccount(settle.Account) + " - " + CentsAsDollars(std::to_string(settle.Cents)) + ") " +
                            why + "; the " + (settle.IsVoid ? "void" : "force") + " made for it is not sent");
  return TPickedRowCheck::Closed;
}

void ReleasePickedRow(TQVDatabase& database, const TPickedRowClaim& claim) {
  if (claim.QVID.empty()) return;
  (void)RewriteRowNotes(database, claim.QVID, kPickedSettleWriter,
                        [&](const TRowNotes& now) -> std::optional<TRowNotes> {
                          if (now.ReversalNo != claim.Claim) return std::nullopt;
                          return TRowNotes{now.Description, claim.PriorReversalNo};
                        });
}

std::string SettlePickedRow(TQVDatabase& database, const TPickedRowSettle& settle) {
  if (Trim(settle.Mark).empty() || settle.Cents < 0) return {};
  if (settle.IsVoid && VoidsAStoredRow(database, settle)) return {};
  TCandidate row;
  if (!FindPickedRow(database, settle, row)) return {};
  const std::string what = SettledByText(settle.IsVoid, Trim(settle.IsVoid ? settle.ItemNo : settle.ApprovalCode));
  // Unless a reversal's answer or another settle changed its notes since the
  // row was picked. A claim of a reversal in flight goes too: its answer no
  // longer marks the row. What came of the reversal so far stays before the
  // settle note.
  const bool settled =
      RewriteRowNotes(database, row.QVID, kPickedSettleWriter, [&](const TRowNotes& now) -> std::optional<TRowNotes> {
        if (now.Description != row.Description) return std::nullopt;
        return TRowNotes{WithNoteAdded(row.Description, SettledNote(what)), kSettledReversalNo};
      }) == TRowNotesWritten::Written;
  if (!settled) return {};
  TransactLog(false, 0, "SettlePickedRow- the row of unknown outcome " + row.QVID + " (" + MaskAccount(settle.Account) +
                            " - " + CentsAsDollars(std::to_string(settle.Cents)) + ") is settled by " + what);
  return row.QVID;
}

}  // namespace quorlen
