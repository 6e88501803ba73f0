#pragma once
// The one course of every IRetail method: the link check, the method's own
// argument rules, the host request and its message, the exchange, the answer,
// its check against the last stored row, the store, the answer text and the
// last-request copy. A method gives its rule table, its request and what it
// answers; CRetailFrame does the rest, the same way for all of them.
//
// What the frame guarantees a caller: the first whole frame after the
// request is its answer, however much it looks like an earlier one; the link
// passes a frame over only where a field the host echoes names another
// request, by the method's row of the table of what each answer echoes
// (answer_echoes.h), and a request that gets no other frame in time has no
// answer. A method whose answer echoes nothing that can tell goes only on a
// line opened for it, and so does a request for which a copy of the last
// answer on the held line would pass as its own. A frame no
// request took that says the host moved money is reported to the owner
// (unclaimed_answer.h), and so is the request's own answer read after its
// call ended, noted on its row of unknown outcome too (late_answer.h). An answer that is not whole or that is our own
// request come back never approves and never becomes the transaction's row:
// the line is closed, so that nothing more of it is read as a later
// request's answer, and a request that may have moved money leaves a row
// whose outcome is unknown; a failed rule leaves the out argument, the database and the
// last-request copy as they were; a financial message goes to the host
// again only when none of it went out (a batch total that lacks the
// transaction before is never mended by sending that one again: its row is
// marked and the owner told); and a transaction the host completed is either
// stored and answered, or reported as not stored (error log and audit entry)
// with 0x80040011 and the time-out's path (AnswerNotKept).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "KDRCom/com/answer_echoes.h"
#include "KDRCom/com/keep_alive_mark.h"
#include "KDRCom/com/refunded_sale_mark.h"
#include "KDRCom/com/late_answer.h"
#include "KDRCom/com/unclaimed_answer.h"
#include "KDRCom/com/unknown_row_keeps.h"
#include "KDRCom/com/validate_transaction.h"
#include "KDRCom/storage/batch_items.h"
#include "KDRCom/storage/error_log.h"
#include "KDRCom/storage/transaction_row.h"
#include "common/base/qv_constants.h"
#include "common/com/com_types.h"
#include "common/store/qv_schema.h"
#include "linkservers/link/exchange_engine.h"
#include "linkservers/link/msg_agent.h"
#include "linkservers/support/bstr_arg.h"
#include "linkservers/support/com_errors.h"
#include "linkservers/support/key_check.h"
#include "linkservers/support/room_check.h"
#include "linkservers/support/send_mark.h"
#include "linkservers/support/tran_data.h"
#include "platform/error_info.h"

namespace quorlen {

inline constexpr HRESULT kNotSupportedResult = MakeHResult(0x80040206);
// The audit's words for an answer to the keep-alive that could not be taken;
// why follows. The keep-alive is no request: it keeps no row and moves nothing.
inline constexpr const char* kKeepAliveAnswerNotTaken =
    "KdrCom could not take the answer to its keep-alive (no row is kept and nothing moved): ";
inline constexpr HRESULT kRowNotStoredResult = MakeHResult(0x80040011);

// A flag counts as set only when it is the automation TRUE (-1); 1 is not.
inline bool IsTrue(ComBool flag) { return flag == kComTrue; }

// One step of a method's argument rules, in their order: a conversion of
// texts (Convert) or a check that fails the method with Result (Fails).
template <typename Args>
struct TRetailRule {
  void (*Convert)(Args& args);
  bool (*Fails)(const Args& args);
  HRESULT Result;
  // The parameter a failure refuses and why, added to the refusal's text so
  // that it says what to mend; nullptr where the text says it already.
  const char* Parameter = nullptr;
};

// How a method's answer is checked against the last stored row.
enum class TValidation : std::uint8_t { None, Card };

// How a method's course departs from the purchase's.
struct TRetailCourse {
  TValidation Validation = TValidation::Card;
  // One more try after a time-out before any of the message went out.
  bool RetriesUnsent = true;
  // The request becomes the engine's last request, resent after a reversal.
  bool KeepsLastRequest = true;
  // The characters of the answer text handed back.
  std::size_t AnswerWidth = 7;
  // The transaction becomes a database row.
  bool StoresRow = true;
  // The host may move money on the request (a sale, return, force,
  // completion, void, adjustment, pre-authorisation or debit): an answer
  // that cannot be read leaves a row whose outcome is unknown.
  bool MovesMoney = true;
  // A sale the server takes back when its outcome is unknown: the type of
  // that reversal ("1" without ZIP and address, "2" with), journalled with
  // the call so that a call cut short by this program's end is taken back too.
  const char* LostCallReversal = "";
};

// What the frame needs of a method beyond its request.
struct TRetailTexts {
  std::string Description;  // names the transaction; the row's type code follows from it
  const std::string& UserText1;
  const std::string& UserText2;
  const std::string& UserText3;
};

class CRetailFrame {
 public:
  static constexpr std::int32_t kExchangeTimeoutMs = 30000;
  static constexpr std::size_t kAnswerWidth = 7;

  // The server's keep-alive mark is taken by whichever call comes next; so
  // is a refunded sale's mark the call did not take for its return before.
  CRetailFrame(const char* method, VskComm& engine)
      : name_(method), method_(std::string("CRetail::") + method), engine_(engine), keepAlive_(TakeKeepAliveMark()) {
    (void)TakeRefundedSale();
  }

  // The exception frame around the link check and `body`: the system's
  // exception is logged as "Error in CRetail::<method>: <message>", anything
  // else as "General error in CRetail::<method>"; both answer 0x80040028.
  template <typename Body>
  HRESULT Run(Body&& body) noexcept {
    try {
      if (!engine_.IsRunning()) return Fail(MakeHResult(0x80040030));
      return body();
    } catch (...) {
      LogCaughtError(method_);
      return Fail(kUnknownErrorResult);
    }
  }

  // The rule steps in their order; the first failing check ends the method.
  template <typename Args>
  HRESULT Check(std::span<const TRetailRule<Args>> rules, Args& args) const {
    for (const TRetailRule<Args>& rule : rules) {
      if (rule.Convert != nullptr) rule.Convert(args);
      if (rule.Fails == nullptr || !rule.Fails(args)) continue;
      const HRESULT result = Fail(rule.Result);
      if (rule.Parameter != nullptr) {
        SetThreadErrorInfo(LoadComString(ErrorStringId(result)) + " (" + rule.Parameter + ")");
      }
      return result;
    }
    return S_OK;
  }

  // The request's exchange through to the answer: `answerOf` picks the text
  // that goes into `answer` (at most 7 characters).
  template <typename Response, typename Request>
  HRESULT Transact(const Request& request, const TRetailTexts& texts, TValidation validation, std::string& answer,
                   const std::string& (Response::*answerOf)()) {
    return Transact<Response>(request, texts, TRetailCourse{.Validation = validation}, answer, answerOf);
  }
  template <typename Response, typename Request>
  HRESULT Transact(const Request& request, const TRetailTexts& texts, const TRetailCourse& course,
                   std::string& answer, const std::string& (Response::*answerOf)());

  HRESULT Fail(HRESULT result) const {
    reporter_.ReportComError(result);
    return result;
  }

  // When the link's reader took in the answer Transact took, where the line
  // tells it; nothing before an answer came.
  std::optional<std::chrono::steady_clock::time_point> AnswerCame() const { return answerCame_; }

 private:
  using TBuffer = std::array<char, VskComm::kMessageSize>;

  // One send of the message, and one more when it timed out before any of it
  // went out (a time-out after sending may have reached the host).
  HRESULT Exchange(CMsgAgent& agent, TBuffer& response, bool retriesUnsent);
  // Whether a frame after the request names another request by a field the
  // host echoes for this kind, as the method's row of the table of echoes
  // gives it (answer_echoes.h). `request` and `description` are the test's
  // own copies: the link thread may run it after the caller stopped waiting.
  template <typename Response>
  static bool NamesAnother(const TAnswerEcho& echo, const TEchoedRequest& request, const std::string& description,
                           std::string_view frame) {
    const TEchoedAnswer answer = EchoedIn<Response>(description, frame);
    const bool anotherKind = !answer.Whole && WholeAsAnotherKind(frame, echo);
    return NamesAnotherRequest(echo, request, answer, anotherKind, BatchHoldsItem);
  }
  template <typename Response>
  static TEchoedAnswer EchoedIn(const std::string& description, std::string_view frame) {
    if (frame.empty()) return {};
    const std::string none;
    return EchoedAnswerOf(*MakeResponse<Response>(TRetailTexts{description, none, none, none}, frame));
  }
  // Whether the answer begins with the head of our own request (the prefix,
  // the routing data and the bank and merchant ids): the request come back,
  // as a modem echoes it in command mode, and never the host's answer.
  static bool EchoesRequest(std::string_view received, std::string_view request);
  // An answer that is not whole or not an answer to this request: logged
  // (masked) and audited, the line closed; a request that may have moved
  // money leaves the row of an unknown outcome, built from `requestRow`.
  // The method fails "Error in Response message from Host".
  // When that row cannot be kept either, the call's journal entry (`inFlight`) stays.
  HRESULT RefuseAnswer(std::string_view received, const TRetailCourse& course,
                       const std::function<CTranData()>& requestRow, TCallInFlight* inFlight) const;
  // A request that went out and got no usable answer (a time-out, a line cut
  // in the middle of the answer): the host may have acted on it. A request
  // that may have moved money, or any other whose call is journalled (its
  // row would answer its line), leaves the row of an unknown outcome, noting the
  // reversal due when the server takes such a sale back; the failure keeps
  // its code, and its text says the outcome is unknown.
  // `reason`: why the answer is of no use (by default that none came, with
  // the failure's text).
  HRESULT Unanswered(HRESULT result, const std::string& reason, const TRetailCourse& course,
                     const std::function<CTranData()>& requestRow, TCallInFlight* inFlight) const;
  // The row of an unknown outcome for `reason`, with the note of `reversal`
  // due ("1", "2"; empty: none), built from `requestRow`, stored or spooled,
  // with its error-log line and audit entry (only the audit when not even the
  // request's row can be built). When the row cannot be kept, the call's
  // journal entry (`inFlight`) stays.
  void KeepUnknownOutcome(const std::string& reason, const std::string& reversal,
                          const std::function<CTranData()>& requestRow, TCallInFlight* inFlight) const;
  // The type of the reversal the server sends should the call's outcome be
  // unknown: the course's, where the link as set takes such sales back (over
  // IP/SSL); none over the modem, where nothing is ever taken back, so that
  // the row does not say a reversal is due that never goes.
  const char* LostCallReversal(const TRetailCourse& course) const;
  // The row of the request alone (its journal entry, and the row of an
  // unknown outcome): what an answer built from nothing gives, holding of the
  // request what the method's row of unknown_row_keeps.h says.
  template <typename Response, typename Request>
  CTranData RequestRow(const Request& request, const TRetailTexts& texts) const {
    CTranData row = MakeResponse<Response>(texts, std::string_view())->GetTransactionRecord(request);
    KeepRequestValues(UnknownRowKeepsOf(name_), request.GetAmount(), row);
    return row;
  }
  // The check's result, and the last row it read into `last`; a check that
  // cannot be made is logged and passes, as the host has completed the
  // transaction by then.
  int Validate(const CTranData& row, CTranData& last) const;
  // The host's total, given with `current`, lacks exactly the last row: the
  // host reversed it or started its total again, and nothing tells which.
  // Nothing is sent again (a second charge in the second case): the last row
  // is marked (host_total_mark.h), and the error log and an audit warning
  // name both rows for the owner to settle with the processor.
  void NoteHostTotalLacks(const CTranData& last, const CTranData& current) const;
  // The host answered and its answer could not be kept (a full disk, the
  // database file removed): the time-out's path, never a decline. The call's
  // journal entry stays, to become the row of an unknown outcome once the
  // disk can keep one, saying why (an approval, or another answer, that
  // could not be stored), with the reversal due where such a sale is taken
  // back; the error log and the audit name it. The failure keeps its code
  // (0x80040011); its text gives the reason and says the outcome is unknown,
  // so no one reads it as a decline.
  HRESULT AnswerNotKept(const CTranData& row, TCallInFlight* inFlight) const;
  // Stores the row; a row that cannot be stored is logged and audited.
  [[nodiscard]] bool Store(const CTranData& row) const;
  HRESULT Finish(std::string_view answerText, std::string& answer, const TRetailCourse& course, const TBuffer& message,
                 std::int32_t length);
  // The response of the host's answer; a response that names itself takes no description.
  template <typename Response>
  static std::unique_ptr<Response> MakeResponse(const TRetailTexts& texts, std::string_view received) {
    if constexpr (std::is_constructible_v<Response, std::string_view, const std::string&, const std::string&,
                                          const std::string&>) {
      return std::make_unique<Response>(received, texts.UserText1, texts.UserText2, texts.UserText3);
    } else {
      return std::make_unique<Response>(texts.Description, received, texts.UserText1, texts.UserText2,
                                        texts.UserText3);
    }
  }

  const std::string name_;  // the IRetail method, which keys its row of the table of echoes
  const std::string method_;
  VskComm& engine_;
  // The call was marked as the hold-line keep-alive (keep_alive_mark.h).
  const bool keepAlive_;
  const CComErrorReporter reporter_;
  int timeOutRetries_ = 0;
  // The note of the call's row should its answer come after the call ended.
  std::shared_ptr<TLateAnswerRow> lateRow_;
  std::optional<std::chrono::steady_clock::time_point> answerCame_;
};

template <typename Response, typename Request>
HRESULT CRetailFrame::Transact(const Request& request, const TRetailTexts& texts, const TRetailCourse& given,
                               std::string& answer, const std::string& (Response::*answerOf)()) {
  // What the answer echoes of the request: a method without its row sends nothing.
  const TAnswerEcho* echo = AnswerEchoOf(name_);
  if (echo == nullptr || echo->Layout == TAnswerKind::None) return Fail(kNotSupportedResult);
  // The hold-line keep-alive is no request: it keeps the line it holds and
  // leaves no row (a review of the batch's figures the owner never asked for).
  const bool keepAlive = keepAlive_ && echo->Layout == TAnswerKind::TotalsReview;
  TRetailCourse course = given;
  if (keepAlive) course.StoresRow = false;
  // Rows a busy database kept out go in first, so this transaction's checks
  // see them.
  CDatabase::FlushSpool();
  // No card data goes out or into a row under any key but the installation's.
  if (course.MovesMoney || course.StoresRow) {
    if (const HRESULT key = RefuseWithoutKey(method_, TLinkServer::KdrCom); key != S_OK) return key;
  }
  // No money moves while the disk has no room for the outcome.
  if (course.MovesMoney) {
    if (const HRESULT room = RefuseWithoutRoom(method_, "KdrCom"); room != S_OK) return room;
  }
  TBuffer message{};
  std::int32_t length = 0;
  Request packed(request);
  if (const int code = packed.GetMessage(message, length); code != 0) {
    const HRESULT result = Fail(MapResultToHResult(code));
    // The text refused is named, so that whoever reads the refusal knows what
    // to mend (a merchant id too long, a check number left out).
    if (!packed.RefusedParameter().empty()) {
      const std::string words = LoadComString(ErrorStringId(result)) + " (" + packed.RefusedParameter() + ")";
      SetThreadErrorInfo(words);
      CErrorLog().Write(method_ + ": " + words);
    }
    return result;
  }
  // The call is on disk before it goes: a KdrCom that ends during it leaves
  // the entry, resolved at the next start. Every call that stores a row is
  // journalled, whether or not it moves money (a check verification, an
  // e-check, a batch or administrative request): its entry and its row carry
  // the request line the server handed over, so a request a kill cut short is
  // answered at the next start from the host's row or as of unknown outcome,
  // and never set aside unanswered.
  std::optional<TCallInFlight> inFlight;
  // The card's mask, for a frame no request took shown beside this request.
  std::string account;
  // The request as its late answer's report names it.
  TLateRequest late{method_, "", request.GetAmount(), texts.Description, ""};
  if (course.StoresRow) {
    CTranData journalled = RequestRow<Response>(request, texts);
    account = journalled.ACCOUNTX;
    journalled.REVERSALNO = LostCallReversal(course);
    late = {method_, journalled.ACCOUNTX, journalled.AMT, TranKindText(journalled.TRANTYPE), journalled.REVERSALNO};
    if (const HRESULT refused = JournalOrRefuse(CDatabase::Journal(), inFlight, journalled, method_);
        refused != S_OK) {
      return refused;
    }
  }
  // A void of an item the store itself brought down may be answered with
  // the item as the host booked it; the store's rows say what that was.
  TEchoedRequest own = EchoedRequestOf(request);
  (void)RunGuarded(method_ + " (the item's booked amount)",
                   [&] { own = WithBookedAmount(*echo, own, ReducedItemBooking); });
  CMsgAgent agent(message.data(), length, kExchangeTimeoutMs, engine_);
  agent.SetNamesAnother([row = echo, own, description = texts.Description](std::string_view frame,
                                                                            std::string_view) {
    return NamesAnother<Response>(*row, own, description, frame);
  });
  // A request whose own answer could be alike the last one on the held line
  // (a copy of that would pass as its own) goes on a line of its own too: a
  // void right after its sale, a second pre-authorisation of one amount, a
  // sale after a decline of its amount. The keep-alive goes only on the
  // line it keeps: a copy of the last review passing for its answer harms
  // nothing, as it keeps no row.
  agent.SetFreshLine(keepAlive        ? TExchange::TFreshLine::HeldOnly
                     : echo->FreshLine ? TExchange::TFreshLine::Always
                                       : TExchange::TFreshLine::WhereACopyWouldPass);
  agent.SetUnclaimedReport(UnclaimedSummary(texts.Description, request.GetAmount(), account), ReportUnclaimedAnswer);
  lateRow_ = std::make_shared<TLateAnswerRow>(inFlight ? inFlight->Identity() : std::string());
  agent.SetLateReport([late, row = lateRow_](std::string_view frame, std::chrono::steady_clock::time_point came) {
    ReportLateAnswer(frame, came, late, row);
  });
  // Until its first byte goes, a KdrCom that ends leaves the call "not sent".
  agent.SetBeforeFirstByte(MarkBeforeFirstByte(CDatabase::Journal(), inFlight ? &*inFlight : nullptr));
  TBuffer buffer{};
  if (const HRESULT result = Exchange(agent, buffer, course.RetriesUnsent); result != S_OK) {
    // Whatever the kind, a journalled request that went out and got no
    // usable answer keeps its row of unknown outcome: its line is answered
    // from it, and it is never taken for one that never went.
    if (!agent.RequestSent() || (!course.MovesMoney && !course.StoresRow)) return Fail(result);
    return Unanswered(result, {}, course, [&] { return RequestRow<Response>(request, texts); },
                      inFlight ? &*inFlight : nullptr);
  }
  answerCame_ = agent.AnswerCame();
  const std::string_view received(buffer.data(), buffer.size());
  auto response = MakeResponse<Response>(texts, received);
  // The approval of a void of an item the store brought down, as the host booked it.
  const bool asBooked = !own.BookedAmount.empty() && IsFirstProcessorApproval(EchoedAnswerOf(*response).ActionCode) &&
                        response->AnswersAmount(own.BookedAmount);
  if (!response->IsWhole() || EchoesRequest(received, std::string_view(message.data(), length)) ||
      !(response->AnswersAmount(request.GetAmount()) || asBooked)) {
    return RefuseAnswer(received, course, [&] { return RequestRow<Response>(request, texts); },
                        inFlight ? &*inFlight : nullptr);
  }
  // The first frame after the request that names no other request: this
  // answer is the request's own, whatever the check finds, and is never a
  // reason to send the request again.
  CTranData last;
  const int check =
      course.Validation == TValidation::Card ? Validate(response->GetTransactionRecord(request), last) : 0;
  if (check == kPreviousTranReversed) {
    NoteHostTotalLacks(last, response->GetTransactionRecord(request));
  } else if (check == kDupeNotStored) {
    response->ChangeActionCode("000");
    response->ChangeVerbiage("AP");
  } else if (check != 0) {
    return Fail(MapResultToHResult(check));
  }
  if (course.StoresRow) {
    const CTranData& row = response->GetTransactionRecord(request);
    if (!Store(row)) return AnswerNotKept(row, inFlight ? &*inFlight : nullptr);
  }
  return Finish((*response.*answerOf)(), answer, course, message, length);
}

}  // namespace quorlen
