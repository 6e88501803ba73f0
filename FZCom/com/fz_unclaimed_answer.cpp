#include "FZCom/com/fz_unclaimed_answer.h"

#include "FZCom/com/fennickcom_module.h"
#include "FZCom/link/fz_link.h"
#include "FZCom/messages/answer_echoes.h"
#include "FZCom/storage/tran_history.h"
#include "common/base/text_helpers.h"
#include "common/settings/settings_helpers.h"
#include "common/store/row_spool.h"
#include "linkservers/link/traffic_log.h"
#include "linkservers/support/record_texts.h"

namespace quorlen {

namespace {

using enum TFZAnswerField;

constexpr const char* kOperation = "Host answer no request took";

// A value of the host's as the logs may show it: masked and printable.
std::string Shown(const std::string& value) { return CTxRxLog::Printable(MaskedLogText(value)); }

std::string LastFour(const std::string& account) {
  return account.size() > 4 ? account.substr(account.size() - 4) : account;
}

// The amount the frame says was moved, in cents: the result group's (the
// loyalty void's own field), without its sign position; else the echoed
// purchase amount.
std::string MovedCents(const TFZFrame& read) {
  for (const TFZAnswerField field : {Amount, VoidAmount}) {
    const std::string& amount = read.Value(field);
    if (IsFZAmount(amount)) return CFZTranHistory::FormatSignedAmount(amount);
    if (!amount.empty()) return amount;
  }
  return read.Value(PurchAmt);
}

}  // namespace

std::string FZUnclaimedSummary(const std::string& kind, const std::string& cents, const std::string& account) {
  std::string text = kind.empty() ? std::string("a request") : kind;
  if (!cents.empty()) text += " of " + FormatPennies(cents);
  const std::string last4 = LastFour(account);
  return last4.empty() ? text : text + ", card ending " + last4;
}

std::string FZUnclaimedAnswerText(std::string_view frame, std::string_view before, TFZStoreHolds storeHolds) {
  const TFZFrame read = ReadFZFrame(frame);
  const std::string& code = read.Value(ResponseCode);
  if (read.Row == nullptr || !read.Whole || !read.Row->MovesValue || !(IsFZApproval(code) || IsGiftApprovalCode(code))) {
    return {};
  }
  const std::string last4 = LastFour(FZEchoedAccount(read.Value(Account)));
  std::string text = std::string("the host approved ") + read.Row->Kind + " for " + FormatPennies(MovedCents(read));
  if (!last4.empty()) text += " on the card ending " + Shown(last4);
  text += " that no request took (response code " + Shown(code) + ", batch " + Shown(read.Value(BatchNo)) +
          ", reference " + Shown(read.Value(BatchRefNo));
  if (!read.Value(HostTransId).empty()) text += ", host transaction id " + Shown(read.Value(HostTransId));
  text += "); the request before it on the line: " + (before.empty() ? std::string("none") : std::string(before));
  // The amount as the row keeps it (its Amount field, signed), so that a
  // row's own answer sent again is known for one.
  if (storeHolds != nullptr && storeHolds(read.Value(BatchNo), read.Value(BatchRefNo), code,
                                          CFZTranHistory::FormatSignedAmount(read.Value(Amount)), last4)) {
    return text + ". The store holds the row of that reference number, amount and card: the host sent its answer "
                  "again";
  }
  return text + ". A charge may stand at the host. Compare it with the host's report of the card: the host may hold "
                "a change of its balance that the store does not";
}

void ReportFZUnclaimedAnswer(std::string_view frame, std::string_view before) {
  std::string text;
  try {
    text = FZUnclaimedAnswerText(frame, before, &CFZTranHistory::HoldsAnswer);
  } catch (const std::exception&) {
    // The store could not be read: the report goes without its look-up.
    text = FZUnclaimedAnswerText(frame, before, nullptr);
  }
  if (text.empty()) return;
  text = std::string(kOperation) + ": " + text;
  CTxRxLog(FennickComLink()).Event(text);
  AuditHostOutcome(kOperation, text, kFennickComEventSource, TEventType::Warning);
}

}  // namespace quorlen
