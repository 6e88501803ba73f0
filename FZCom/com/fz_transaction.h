#pragma once
// The one flow of every stored-value and loyalty method of FennickCom: the
// running check, the request packed with the method's transaction code, the
// exchange with the gift-card host, the answer read into the method's
// response, the transaction recorded (a QVTRANSACTION row for stored value, a
// line of "SV_LOY_TRAN.dat" for loyalty) and the host's response code handed
// back. A declining answer is a success; an answer that is not whole, or that
// is the request come back, is no answer: it fails the call and records
// nothing. A failure returns its HRESULT with
// its error text and leaves the caller's response code as it was.
//
// A transaction the host completed but that cannot be recorded fails the
// call: the processing server would otherwise take the previous row for this
// one. It is first written to the audit log (record name, masked account,
// the host's response code), so the host's outcome can be reconciled.
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FZCom/link/fz_link.h"
#include "FZCom/messages/request.h"
#include "FZCom/messages/response.h"
#include "FZCom/storage/tran_history.h"
#include "common/store/call_journal.h"
#include "common/store/unknown_outcome_row.h"
#include "linkservers/support/key_check.h"
#include "linkservers/support/room_check.h"
#include "linkservers/support/send_mark.h"
#include "linkservers/support/tran_data.h"
#include "platform/local_server/hresult.h"

namespace quorlen {

inline constexpr const char* kStoredValueRecordType = "STOREDVALUE TRANSACTION";
inline constexpr const char* kLoyaltyRecordType = "LOYALTY TRANSACTION";
// The engine bounds the exchange; the agent keeps this for its caller.
inline constexpr std::int32_t kFZExchangeBudgetMs = 30000;

// A method's own values.
struct TFZMethodRow {
  const char* Code;        // the transaction code the request is packed with
  const char* RecordName;  // the record's name of the transaction
};

// One call: the engine, the method's row, the caller's three texts and the
// response code to fill.
struct TFZCall {
  CFZApi& Api;
  const TFZMethodRow& Method;
  const std::string& UsrParam1;
  const std::string& UsrParam2;
  const std::string& UsrParam3;
  std::string& ResponseCode;
};

namespace fz_transaction {

// The HRESULT of an internal result code, with its error text.
HRESULT Fail(int code);
// 0x80040030 "Server Not Running", with its text.
HRESULT NotRunning();
// The exchange of the call's request, packed as `message`: 0 and the host's
// answer, or the engine's result code; `sent` says whether a byte of the
// request may have reached the host. A frame whose echoed fields name another
// request (answer_echoes.h) is passed over, and one no request took reported
// (fz_unclaimed_answer.h); a kind without its row of echoes is not sent.
// `beforeFirstByte` marks the call's journal entry as begun (send_mark.h).
int Exchange(const TFZCall& call, const CFZRequest& request, std::span<const char> message, std::string& answer,
             bool& sent, std::function<bool()> beforeFirstByte = {});
// A request that went out and got no usable answer: the failure of `code`,
// its text saying the outcome is unknown.
HRESULT Unanswered(int code);
// A completed transaction whose answer could not be recorded (a full disk,
// the database file removed): the host acted on it, so it is never answered
// as a decline. `Cause`: an approval, or another answer, that could not be
// stored (UnrecordedCause); `Reason`: what the store said.
struct TUnrecorded {
  const std::string& Account;
  const std::string& Amount;
  const std::string& HostResponseCode;
  const char* Cause;
  const std::string& Reason;
};
const char* UnrecordedCause(const std::string& hostResponseCode);
// The audit entry and the error log line (the account masked, the amount and
// the host's response code), then the failure of `code`, its text giving the
// cause and saying the outcome is unknown.
HRESULT Unrecorded(const TFZCall& call, const TUnrecorded& what, int code);
// Whether the answer is the request itself come back (a modem echoing it).
bool EchoesRequest(std::string_view answer, std::span<const char> message);
// An answer that is not whole or that is our own request: the audit entry
// (the answer as the traffic log shows it), then -1009 "Error in response
// message from host". Nothing is recorded.
HRESULT Refused(const TFZCall& call, const std::string& account, const std::string& answerLog);
// The row of a stored-value transaction whose answer was refused or never
// came (`reason`): `row` as the response read it (or the request's row),
// with the request's own amount, kept as a row of unknown outcome. When it
// cannot be stored it is audited and the call's journal entry (`inFlight`)
// stays, to become that row once the disk can keep it.
void KeepUnknownOutcome(const TFZCall& call, CFZTranData row, const std::string& purchaseAmount,
                        const std::string& reason, TCallInFlight* inFlight);
// Sets the response code (at most four characters) and gives S_OK.
HRESULT Answer(const TFZCall& call, const std::string& hostResponseCode);

// Records a stored-value transaction as its row: 0, or -1011 with the reason.
int StoreRow(const CFZTranData& record, std::string& reason);
// Appends a loyalty transaction's line: 0, -1007 or -1011 (with the reason).
int AppendLine(const std::string& line, std::string& reason);

}  // namespace fz_transaction

// Runs the method's call for its request, read by Response.
template <class Response, class Request>
HRESULT RunFZTransaction(const TFZCall& call, Request& request) {
  using namespace fz_transaction;
  constexpr bool kStoredValue = std::derived_from<Request, CSVRequest>;
  constexpr const char* kRecordType = kStoredValue ? kStoredValueRecordType : kLoyaltyRecordType;
  if (!call.Api.IsRunning()) return NotRunning();
  // Rows a busy database kept out go in before this transaction's.
  CFZTranHistory::FlushSpool();
  if (const HRESULT key = RefuseWithoutKey(std::string("CStoreValue::") + call.Method.RecordName, TLinkServer::FennickCom);
      key != S_OK) {
    return key;
  }
  if (const HRESULT room = RefuseWithoutRoom(std::string("CStoreValue::") + call.Method.RecordName, "FennickCom");
      room != S_OK) {
    return room;
  }

  std::array<char, CFZRequest::kMessageSize> message{};
  std::int32_t length = 0;
  int result = 0;
  if constexpr (kStoredValue) {
    result = request.PackSV(message, length, call.Method.Code);
  } else {
    result = request.Pack(message, length, call.Method.Code);
  }
  if (result != 0) return Fail(result);

  // The call is on disk before it goes: a FennickCom that ends during it
  // leaves the entry, resolved at the next start or by the server. Every
  // stored-value call keeps a row, an inquiry and a close-out too: each is
  // journalled, so that its row carries the request line the server handed
  // over and a kill leaves one row of it, the host's or one of unknown outcome.
  std::optional<TCallInFlight> inFlight;
  CFZTranData requestRow;
  if constexpr (kStoredValue) {
    try {
      requestRow = Response(kRecordType, call.Method.RecordName, std::string_view(), call.UsrParam1,
                            call.UsrParam2, call.UsrParam3)
                       .GetTransactionRecord(request);
    } catch (const std::exception&) {
      requestRow.ACCOUNT = request.GetAccountNo();
    }
    requestRow.AMT = request.GetPurchaseAmount();
    // No place for the call: it does not go.
    if (const HRESULT refused = JournalOrRefuse(CFZTranHistory::Journal(), inFlight, requestRow,
                                                std::string("CStoreValue::") + call.Method.RecordName);
        refused != S_OK) {
      return refused;
    }
  }

  std::string answer;
  bool requestSent = false;
  result = Exchange(call, request, std::span<const char>(message.data(), static_cast<std::size_t>(length)), answer,
                    requestSent, MarkBeforeFirstByte(CFZTranHistory::Journal(), inFlight ? &*inFlight : nullptr));
  if constexpr (kStoredValue) {
    if (result != 0 && requestSent) {
      // The host may have acted on it: the transaction keeps its row, an
      // inquiry or a close-out too (its row answers its line).
      KeepUnknownOutcome(call, requestRow, request.GetPurchaseAmount(), kNoUsableAnswer,
                         inFlight ? &*inFlight : nullptr);
      return Unanswered(result);
    }
  }
  if (result != 0) return Fail(result);

  Response response(kRecordType, call.Method.RecordName, answer, call.UsrParam1, call.UsrParam2, call.UsrParam3);
  const std::span<const char> sent(message.data(), static_cast<std::size_t>(length));
  if (!response.IsWhole() || EchoesRequest(answer, sent)) {
    if constexpr (kStoredValue) {
      // The host may have acted on it: the transaction keeps its row.
      CFZTranData row;
      try {
        row = response.GetTransactionRecord(request);
      } catch (const std::exception&) {
        row = CFZTranData();
      }
      KeepUnknownOutcome(call, row, request.GetPurchaseAmount(), "the host's answer was refused",
                         inFlight ? &*inFlight : nullptr);
    }
    return Refused(call, request.GetAccountNo(), FZAnswerLogText(answer));
  }
  std::string reason;
  try {
    if constexpr (kStoredValue) {
      result = StoreRow(response.GetTransactionRecord(request), reason);
    } else {
      result = AppendLine(response.GetTransactionRecord(request), reason);
    }
  } catch (const std::exception& e) {
    // The record could not be built (a card number that cannot be encrypted).
    result = -1011;
    reason = e.what();
  }
  if (result != 0) {
    // The time-out's path, never a decline: its journal entry stays, to
    // become the row of an unknown outcome once the disk can keep one, saying why.
    const char* cause = UnrecordedCause(response.GetResponseCode());
    if (inFlight) inFlight->Leave(cause);
    return Unrecorded(call, TUnrecorded{request.GetAccountNo(), request.GetPurchaseAmount(), response.GetResponseCode(),
                                        cause, reason},
                      result);
  }
  return Answer(call, response.GetResponseCode());
}

// A method's row: its values with its request and response classes.
template <class Request, class Response>
struct TFZMethod : TFZMethodRow {};

// Builds the method's request from `arguments` (in its constructor's order)
// and runs the call.
template <class Request, class Response, class... A>
HRESULT CallFZMethod(CFZApi& api, const TFZMethod<Request, Response>& method, const std::string& usrParam1,
                     const std::string& usrParam2, const std::string& usrParam3, std::string& responseCode,
                     const A&... arguments) {
  Request request(arguments...);
  return RunFZTransaction<Response>(TFZCall{api, method, usrParam1, usrParam2, usrParam3, responseCode}, request);
}

}  // namespace quorlen
