#include "KDRCom/com/answer_echoes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

#include "KDRCom/messages/batch_responses.h"
#include "KDRCom/messages/check_responses.h"
#include "KDRCom/messages/credit_responses.h"
#include "KDRCom/messages/debit_response.h"
#include "common/base/qv_constants.h"

namespace quorlen {

namespace {

using K = TAnswerKind;
using A = TAmountEcho;
using I = TItemEcho;

constexpr const char* kBatchFigures =
    "the host's batch number, counts and totals, none of them the request's: a copy of an earlier balance or "
    "review reads the same";
constexpr const char* kECheckText =
    "a header and a result text: an authorisation number is new, a refusal or an acceptance carries nothing of "
    "the request";

// In the order of the method list of IRetail.
constexpr TAnswerEcho kAnswerEchoes[] = {
    {"CCPurchaseReq", K::Credit, A::Sale, I::New, false, false, ""},
    {"BalanceReq", K::Balance, A::None, I::None, false, true, kBatchFigures},
    {"CCReturnReq", K::Credit, A::Any, I::New, false, false, ""},
    {"CCForceReq", K::Credit, A::Sale, I::New, false, false, ""},
    {"CCVoidReq", K::Credit, A::Booked, I::Named, false, false, ""},
    {"CCAdjustmentReq", K::Credit, A::Any, I::Named, false, false, ""},
    {"SingleItemReviewReq", K::ItemReview, A::None, I::None, false, true,
     "the batch's count and amount as the host holds them; not even the item asked for comes back"},
    {"ThruItemReviewReq", K::ItemReview, A::None, I::None, false, true,
     "the batch's count and amount as the host holds them; not even the item asked for comes back"},
    {"LastItemReviewReq", K::ItemReview, A::None, I::None, false, true,
     "the batch's count and amount as the host holds them"},
    {"ForceBalReq", K::Balance, A::None, I::None, false, true, kBatchFigures},
    {"ClearHostReq", K::ClearHost, A::None, I::None, false, true, "its status block alone"},
    {"TotalsReviewReq", K::TotalsReview, A::None, I::None, false, true, kBatchFigures},
    {"CHVerificationReq", K::Check, A::Any, I::None, false, false, ""},
    {"DBPurchase", K::Debit, A::Sale, I::New, false, false, ""},
    {"DBReturn", K::Debit, A::Any, I::New, false, false, ""},
    {"DBReversal", K::None, A::None, I::None, false, false,
     "sends nothing: not a transaction of this host link, refused before any request is built"},
    {"CCParReversalReq", K::Reversal, A::Any, I::None, true, false, ""},
    {"CCPreAuthReq", K::Credit, A::Sale, I::New, false, false, ""},
    {"CCPreAuthCompletion", K::Credit, A::Sale, I::New, false, false, ""},
    {"ECheckVerification", K::ECheck, A::None, I::None, false, true, kECheckText},
    {"ECheckVoid", K::ECheck, A::None, I::None, false, true, kECheckText},
    {"ECheckOverride", K::ECheck, A::None, I::None, false, true, kECheckText},
    {"ECheckDeposit", K::ECheck, A::None, I::None, false, true, kECheckText},
};

constexpr std::string_view kApDupe = "AP DUPE";

template <typename Response>
bool WholeAs(std::string_view frame) {
  return Response(frame, "", "", "").IsWhole();
}
template <typename Response>
bool WholeAsKind(std::string_view frame, const char* description) {
  return Response(description, frame, "", "", "").IsWhole();
}

// The layouts a frame may be read in. The e-check answer reads any text of
// its length whole, so it tells no kind; the force balance reads as the balance.
struct TReader {
  TAnswerKind Kind;
  bool (*Whole)(std::string_view frame);
  // A pre-authorisation's approval has no batch or item: whole where a
  // sale's, a return's, a force's or a completion's is not, so it tells
  // another kind to every method of its layout but the pre-authorisation.
  bool PreAuth = false;
};
constexpr TReader kReaders[] = {
    {K::Credit, [](std::string_view f) { return WholeAsKind<CCTranResp>(f, "CC Purchase"); }},
    {K::Credit, [](std::string_view f) { return WholeAsKind<CCTranResp>(f, "CC Pre-Auth"); }, true},
    {K::Reversal, [](std::string_view f) { return WholeAsKind<CCReversalResp>(f, "CC Partial Reversal"); }},
    {K::Debit, [](std::string_view f) { return WholeAsKind<CDBTranResp>(f, "DB Purchase"); }},
    {K::Check, WholeAs<CCHTranResp>},
    {K::Balance, WholeAs<CBalTranResp>},
    {K::ItemReview, [](std::string_view f) { return WholeAsKind<CAdmItemRevResp>(f, "Last Item Review"); }},
    {K::TotalsReview, WholeAs<CAdmTotalRevResp>},
    {K::ClearHost, WholeAs<CAdmClrHostResp>},
};

// Layouts whose status block stands in the same field read each other's
// answers whole, or nearly: among them the layout tells nothing, and the
// fields they echo must (a card answer's amount place holds a debit
// answer's account type, a reversal's amount place a check's approval code).
int Family(TAnswerKind kind) {
  switch (kind) {
    case K::Credit:
    case K::Debit:
      return 1;
    case K::Reversal:
    case K::Check:
      return 2;
    case K::Balance:
    case K::ItemReview:
    case K::TotalsReview:
    case K::ClearHost:
      return 3;
    case K::ECheck:
    case K::None:
      break;
  }
  return 0;
}

// An amount as the host writes it: its digits and whether it carries the credit mark.
struct TAmount {
  std::uint64_t Cents = 0;
  bool Credit = false;
};
std::optional<TAmount> AmountOf(std::string_view text) {
  TAmount amount;
  if (!text.empty() && (text.back() == 'C' || text.back() == 'c')) {
    amount.Credit = true;
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '-') {
    amount.Credit = true;
    text.remove_prefix(1);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount.Cents);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return amount;
}

bool SameNumber(std::string_view a, std::string_view b) {
  const std::optional<TAmount> x = AmountOf(a);
  const std::optional<TAmount> y = AmountOf(b);
  if (x && y) return x->Cents == y->Cents;
  return a == b;
}

// The answer's amount against the request's: another amount, or a credit
// for a sale, names another request. An answer without an amount echoes
// none, and neither does a decline's 0.
bool OtherAmount(TAmountEcho echo, const TEchoedRequest& request, const TEchoedAnswer& answer) {
  if (echo == A::None || answer.Amount.empty()) return false;
  const std::optional<TAmount> echoed = AmountOf(answer.Amount);
  if (!echoed) return true;
  if (echoed->Cents == 0 && !IsFirstProcessorApproval(answer.ActionCode)) return false;
  if (echo == A::Sale && echoed->Credit) return true;
  for (const std::string* sent : {&request.Amount, &request.AmountWithCashBack}) {
    const std::optional<TAmount> cents = AmountOf(*sent);
    if (cents && cents->Cents == echoed->Cents) return false;
  }
  // The item as it was captured, before the store itself brought it down:
  // only an approval says the host acted on the item the request names.
  if (echo == A::Booked && IsFirstProcessorApproval(answer.ActionCode)) {
    const std::optional<TAmount> booked = AmountOf(request.BookedAmount);
    if (booked && booked->Cents == echoed->Cents) return false;
  }
  return true;
}

}  // namespace

std::span<const TAnswerEcho> AnswerEchoes() { return kAnswerEchoes; }

TEchoedAnswer EchoedAnswerOf(const CResponse& response) {
  using F = TAnswerField;
  return {response.IsWhole(),           response.Echoed(F::Verbiage), response.Echoed(F::ActionCode),
          response.Echoed(F::ApprovalCode), response.Echoed(F::Amount),  response.Echoed(F::Amount2),
          response.Echoed(F::BatchNo),  response.Echoed(F::ItemNo)};
}

TEchoedRequest EchoedRequestOf(const CRequest& request) {
  TEchoedRequest echoed{request.Sent(TField::Amount), "", request.Sent(TField::OrigAuthAmount),
                        request.Sent(TField::ItemNo), request.Sent(TField::OrigApproval)};
  const std::optional<TAmount> amount = AmountOf(echoed.Amount);
  const std::optional<TAmount> cashBack = AmountOf(request.Sent(TField::CashBack));
  if (amount && cashBack && cashBack->Cents != 0) echoed.AmountWithCashBack = std::to_string(amount->Cents + cashBack->Cents);
  return echoed;
}

TEchoedRequest WithBookedAmount(const TAnswerEcho& echo, TEchoedRequest request,
                                std::optional<std::string> (*reducedBooking)(const std::string& itemNo,
                                                                             const std::string& cents)) {
  if (echo.Amount != A::Booked || reducedBooking == nullptr) return request;
  const std::optional<TAmount> amount = AmountOf(request.Amount);
  if (!amount || amount->Cents == 0) return request;
  if (const std::optional<std::string> booked = reducedBooking(request.ItemNo, std::to_string(amount->Cents))) {
    request.BookedAmount = *booked;
  }
  return request;
}

const TAnswerEcho* AnswerEchoOf(std::string_view method) {
  for (const TAnswerEcho& echo : kAnswerEchoes) {
    if (method == echo.Method) return &echo;
  }
  return nullptr;
}

bool WholeAsAnotherKind(std::string_view frame, const TAnswerEcho& own) {
  const bool preAuth = std::string_view(own.Method) == "CCPreAuthReq";
  return std::any_of(std::begin(kReaders), std::end(kReaders), [&](const TReader& reader) {
    const bool anotherKind = reader.PreAuth ? !preAuth : Family(reader.Kind) != Family(own.Layout);
    return anotherKind && reader.Whole(frame);
  });
}

bool NamesAnotherRequest(const TAnswerEcho& echo, const TEchoedRequest& request, const TEchoedAnswer& answer,
                         bool anotherKind,
                         bool (*heldByStore)(const std::string& batchNo, const std::string& itemNo)) {
  if (!answer.Whole) return anotherKind;
  if (OtherAmount(echo.Amount, request, answer)) return true;
  // A second amount of 0, like none, echoes no original amount.
  if (echo.OriginalAmount && !answer.Amount2.empty() && !SameNumber(answer.Amount2, "0") &&
      !SameNumber(answer.Amount2, request.OriginalAmount)) {
    return true;
  }
  const bool approval = IsFirstProcessorApproval(answer.ActionCode);
  // The host's "AP DUPE" names the earlier item, and its approval, on purpose.
  const bool dupe = answer.Verbiage == kApDupe;
  if (echo.Item == I::Named && !answer.ItemNo.empty()) return !SameNumber(answer.ItemNo, request.ItemNo);
  if (echo.Item == I::New && approval && !dupe && !answer.ItemNo.empty()) {
    // A return may name its sale's item on purpose.
    const bool named = !request.ItemNo.empty() && request.ItemNo != "0" && SameNumber(answer.ItemNo, request.ItemNo);
    return !named && heldByStore != nullptr && heldByStore(answer.BatchNo, answer.ItemNo);
  }
  // Nothing else tells: an answer without an item of its own that is alike
  // the previous one on the line (a second pre-authorisation or check of one
  // amount, which an issuer may approve under one code) is the request's own.
  // Such a request goes on a line of its own (CouldBeAlike), where no copy
  // of that answer can come.
  return false;
}

}  // namespace quorlen
