#include "KDRCom/com/unclaimed_answer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>

#include "KDRCom/messages/check_responses.h"
#include "KDRCom/messages/credit_responses.h"
#include "KDRCom/messages/debit_response.h"
#include "KDRCom/storage/batch_items.h"
#include "KDRCom/storage/error_log.h"
#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/store/row_spool.h"
#include "linkservers/link/traffic_log.h"

namespace quorlen {

namespace {

constexpr const char* kOperation = "Host answer no request took";

// What a frame says the host did, read in one answer layout.
struct TUnclaimed {
  const char* Did;  // "approved", "reversed"
  std::string Verbiage, BatchNo, ItemNo, Amount, ApprovalCode;
  bool MovedMoney = false;
};

// A value of the host's as the logs may show it: masked and printable.
std::string Shown(const std::string& value) { return CTxRxLog::Printable(CTxRxLog::ReceivedPart(value)); }

// A card or debit sale's answer: it names its batch and item.
template <typename Answer>
std::optional<TUnclaimed> AsSale(std::string_view frame, const char* kind) {
  Answer answer(kind, frame, "", "", "");
  if (!answer.IsWhole()) return std::nullopt;
  TUnclaimed read{"approved", answer.GetVerbiage(), answer.GetBatchNo(), answer.GetItemNo(), answer.GetAmount(),
                  answer.GetAppCode()};
  read.MovedMoney = !read.ItemNo.empty() || !read.ApprovalCode.empty();
  return read;
}

std::optional<TUnclaimed> AsCard(std::string_view frame) { return AsSale<CCTranResp>(frame, "CC Purchase"); }

// A pre-authorisation's approval holds funds outside the batch: no batch or item number.
std::optional<TUnclaimed> AsPreAuth(std::string_view frame) {
  CCTranResp answer("CC Pre-Auth", frame, "", "", "");
  if (!answer.IsWhole()) return std::nullopt;
  TUnclaimed read{"approved", answer.GetVerbiage(), "", "", answer.GetAmount(), answer.GetAppCode()};
  read.MovedMoney = !read.ApprovalCode.empty();
  return read;
}

std::optional<TUnclaimed> AsDebit(std::string_view frame) { return AsSale<CDBTranResp>(frame, "DB Purchase"); }

std::optional<TUnclaimed> AsReversal(std::string_view frame) {
  CCReversalResp answer("CC Partial Reversal", frame, "", "", "");
  if (!answer.IsWhole()) return std::nullopt;
  TUnclaimed read{"reversed", answer.GetVerbiage(), "", "", answer.GetAmount(), answer.GetAppCode()};
  read.MovedMoney = IsFirstProcessorApproval(answer.GetActionCode());
  return read;
}

std::optional<TUnclaimed> AsCheck(std::string_view frame) {
  CCHTranResp answer(frame, "", "", "");
  if (!answer.IsWhole()) return std::nullopt;
  TUnclaimed read{"approved", answer.GetVerbiage(), "", "", answer.GetAmount(), answer.GetAppCode()};
  read.MovedMoney = !read.ApprovalCode.empty();
  return read;
}

// The layouts in the order they are tried: the first that reads the frame whole names it.
// A check's answer ends in its amount, so a reversal's (which goes on with
// its acquirer data) is not read as one.
constexpr std::optional<TUnclaimed> (*kLayouts[])(std::string_view) = {AsCard, AsPreAuth, AsDebit, AsCheck,
                                                                         AsReversal};

// An amount as the host writes one: digits, a sign before or a credit mark
// after them; or none. A layout that finds anything else in its amount's
// place is not the frame's.
bool IsAmountText(std::string_view amount) {
  if (!amount.empty() && amount.front() == '-') amount.remove_prefix(1);
  if (!amount.empty() && (amount.back() == 'C' || amount.back() == 'c')) amount.remove_suffix(1);
  return std::all_of(amount.begin(), amount.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Whether two amounts are the same number of cents, whatever sign or
// credit mark either carries (a return's row and its answer write it apart).
bool SameCents(std::string_view a, std::string_view b) {
  const auto cents = [](std::string_view amount) -> std::optional<std::uint64_t> {
    if (!amount.empty() && amount.front() == '-') amount.remove_prefix(1);
    if (!amount.empty() && (amount.back() == 'C' || amount.back() == 'c')) amount.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(amount.data(), amount.data() + amount.size(), value);
    if (amount.empty() || error != std::errc() || end != amount.data() + amount.size()) return std::nullopt;
    return value;
  };
  const std::optional<std::uint64_t> x = cents(a);
  return x && x == cents(b);
}

}  // namespace

std::string UnclaimedSummary(const std::string& description, const std::string& cents, const std::string& account) {
  const std::string last4 = account.size() > 4 ? account.substr(account.size() - 4) : account;
  return (description.empty() ? std::string("a request") : description) + " of " + FormatPennies(cents) + (last4.empty() ? "" : ", card ending " + last4);
}

std::string ShownHostValue(const std::string& value) { return Shown(value); }

std::optional<THostAction> HostMovedMoney(std::string_view frame) {
  for (const auto layout : kLayouts) {
    const std::optional<TUnclaimed> read = layout(frame);
    if (!read || !IsAmountText(read->Amount)) continue;
    if (!read->MovedMoney) return std::nullopt;
    return THostAction{read->Did, read->Verbiage, read->BatchNo, read->ItemNo, read->Amount, read->ApprovalCode};
  }
  return std::nullopt;
}

std::string UnclaimedAnswerText(std::string_view frame, std::string_view before,
                                std::optional<std::string> (*heldAmount)(const std::string& batchNo,
                                                                         const std::string& itemNo)) {
  const std::optional<THostAction> read = HostMovedMoney(frame);
  if (!read) return {};
  std::string text = std::string("the host ") + read->Did;
  if (!read->ItemNo.empty()) text += " item " + Shown(read->ItemNo);
  if (!read->BatchNo.empty()) text += " of batch " + Shown(read->BatchNo);
  text += " for " + FormatPennies(read->Amount) + " that no request took (\"" + Shown(read->Verbiage) + "\"";
  if (!read->ApprovalCode.empty()) text += ", approval code " + Shown(read->ApprovalCode);
  text += "); the request before it on the line: " + (before.empty() ? std::string("none") : std::string(before));
  const std::optional<std::string> held =
      read->ItemNo.empty() || heldAmount == nullptr ? std::nullopt : heldAmount(read->BatchNo, read->ItemNo);
  if (held) {
    constexpr const char* kMayStand =
        ": it may be the host's own answer to the request in hand, under an item number the host gave again (a host "
        "that started its items again without a settle). A charge may stand at the host: compare it with the host's "
        "batch report";
    // Only an answer that went over this line before can come again on it.
    if (before.empty()) {
      return text + ". The store holds a row of that item, but no request went before it on this line" + kMayStand;
    }
    // A copy says what the answer said: the row's amount under the row's item.
    if (!SameCents(*held, read->Amount)) {
      return text + ". The store holds a row of that item for " + FormatPennies(*held) + ", not this amount" +
             kMayStand;
    }
    return text + ". The store holds a row of that item: the host sent its answer again";
  }
  return text + ". Compare it with the host's batch report: the charge may need a void at the host";
}

void ReportUnclaimedAnswer(std::string_view frame, std::string_view before) {
  std::string text;
  if (!RunGuarded(kOperation, [&] { text = UnclaimedAnswerText(frame, before, HeldItemAmount); })) {
    // The store could not be read: the report goes without its look-up.
    (void)RunGuarded(kOperation, [&] { text = UnclaimedAnswerText(frame, before, nullptr); });
  }
  if (text.empty()) return;
  CErrorLog().Write(std::string(kOperation) + ": " + text);
  AuditHostOutcome(kOperation, text, "KdrCom", TEventType::Warning);
}

}  // namespace quorlen
