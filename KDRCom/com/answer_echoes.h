#pragma once
// What each of KdrCom's answers echoes of the request it answers, and the one
// test that reads it: whether a frame after a request names another request.
//
// The frame that follows a request is that request's answer. It is passed
// over (the next frame read, nothing sent again) only where a field the host
// echoes for the request's kind names another request: another kind (the
// frame reads whole only in another kind's layout), another amount (or a
// credit amount for a sale), an item the batch holds for another row, another
// item than the one a void or an adjustment names, or another original
// amount of a reversal; never for looking like the previous answer on the
// line (an issuer may approve two pre-authorisations or checks of one amount
// under one code). Valid answers stay
// the request's own: the host's "AP DUPE" names the earlier item on purpose,
// a return that names its sale's item may be answered with that item, a
// force or a completion may carry the original approval code it was given, a
// new batch after a settle or a host's own close starts its items again, and
// two declines alike are each their own.
//
// No answer layout of this host carries the card's number, so the card is
// never a tell here. A kind whose answer echoes nothing that can tell is
// named with the reason, and its request goes only on a line opened for it
// (the held line is dropped first), where no earlier answer can come. Any
// other request whose own answer could be alike the answer the last exchange
// took on the held line (a copy of that answer would pass this test as its
// own: same kind, same amount, no item that tells; a void right after its
// sale, a second pre-authorisation of one amount, a sale after a decline of
// its amount) goes on a line of its own too, and its answer there is taken
// by its fields alone. Where a field tells, the request stays on the held
// line, and a copy that comes is passed over.
//
// The hold-line keep-alive (a totals review the server marks as such) is no
// request: it goes only on the line it keeps, takes an answer in its own
// layout as its own and leaves no row.
//
// Every method of IRetail has its row, keyed by its name: the frame refuses
// to send a method without one, and the tests walk the method list.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorlen {

// The layouts the host answers in.
enum class TAnswerKind : std::uint8_t {
  Credit,        // CCTranResp: sale, return, force, completion, void, adjustment, pre-authorisation
  Reversal,      // CCReversalResp: the partial and the time-out reversal
  Debit,         // CDBTranResp
  Check,         // CCHTranResp
  ECheck,        // ECheckTranResp: a header and a plain text
  Balance,       // CBalTranResp, CAdmForBalResp
  ItemReview,    // CAdmItemRevResp
  TotalsReview,  // CAdmTotalRevResp
  ClearHost,     // CAdmClrHostResp
  None,          // the method sends nothing
};

// How the answer's amount stands to the request's.
enum class TAmountEcho : std::uint8_t {
  None,  // the answer carries no amount of the request's
  Any,   // the request's amount, with or without a credit mark
  Sale,  // the request's amount, never marked as a credit (which only a return's answer is)
  // As Any, and an approval may give instead the amount the item it names
  // was booked at, where only the store's own partial reversal of that item
  // (a completion brought down to what the customer signed for) makes the
  // two differ: the host may keep the item as it was captured.
  Booked,
};

// How the answer's item stands to the request's.
enum class TItemEcho : std::uint8_t {
  None,   // the layout has no item number
  New,    // an item of its own: never one the batch holds for another row
  Named,  // the item the request names (a void, an adjustment)
};

struct TAnswerEcho {
  const char* Method;  // the IRetail method
  TAnswerKind Layout;
  TAmountEcho Amount;
  TItemEcho Item;
  // The second amount echoes the request's original amount (a reversal's).
  bool OriginalAmount;
  // The answer echoes nothing that can tell: the request goes only on a
  // line opened for it. `Reason` says why.
  bool FreshLine;
  const char* Reason;
};

// Every method of IRetail, in the order of the method list.
std::span<const TAnswerEcho> AnswerEchoes();
// The row of `method` ("CCPurchaseReq"); null when it has none.
const TAnswerEcho* AnswerEchoOf(std::string_view method);

// What a frame, read in a kind's layout, gives of the fields compared.
struct TEchoedAnswer {
  bool Whole = false;
  std::string Verbiage, ActionCode, ApprovalCode, Amount, Amount2, BatchNo, ItemNo;
};

// What the request sent of them.
// `AmountWithCashBack`: a debit sale's amount and its cash back, which the
// host may give as the transaction's amount (empty: none).
// `BookedAmount`: for a row whose amount echo is Booked, the amount the
// store's row of the named item was booked at before the store's own partial
// reversal brought it down to the request's (empty: the store changed none).
struct TEchoedRequest {
  std::string Amount, AmountWithCashBack, OriginalAmount, ItemNo, OriginalApprovalCode, BookedAmount = {};
};

class CResponse;
class CRequest;
// The fields compared, as a response read them and as a request sent them.
TEchoedAnswer EchoedAnswerOf(const CResponse& response);
TEchoedRequest EchoedRequestOf(const CRequest& request);
// `request` with its BookedAmount where its row's amount echo is Booked:
// read from the store's rows by `reducedBooking` (batch_items.h's
// ReducedItemBooking; the item and the request's amount), which may raise.
TEchoedRequest WithBookedAmount(const TAnswerEcho& echo, TEchoedRequest request,
                                std::optional<std::string> (*reducedBooking)(const std::string& itemNo,
                                                                             const std::string& cents));

// Whether `frame` reads whole as another kind's answer than `own`'s: in a
// layout of this host that `own`'s cannot be told from by its fields alone
// never counts (a card and a debit answer, a check and a reversal answer,
// the batch and administrative answers), but a pre-authorisation's approval
// counts for the other card kinds.
bool WholeAsAnotherKind(std::string_view frame, const TAnswerEcho& own);

// The one test: whether `answer` (the frame read in the row's layout) names
// another request than `request`. `heldByStore`: whether the store
// holds a row of a batch's item. `anotherKind`: the frame reads whole only in
// another layout. A frame that cannot be read in any layout names none: it is
// refused as the answer.
bool NamesAnotherRequest(const TAnswerEcho& echo, const TEchoedRequest& request, const TEchoedAnswer& answer,
                         bool anotherKind,
                         bool (*heldByStore)(const std::string& batchNo, const std::string& itemNo));

}  // namespace quorlen
