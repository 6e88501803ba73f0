#pragma once
// An error raised inside the server while a transaction is processed (an
// exception of any step: before a host call, around it, or while its answer
// is read) is told by what the host may have done, on every route:
//  - nothing of the request was handed to a link server or a host's socket
//    yet: it was not sent ("Error processing transaction - not sent"), and it
//    may go again as it is;
//  - from then on the host may have acted: its outcome is unknown, never a
//    decline ("Error processing transaction - sent, outcome unknown", with the
//    reversal due where the link's time-out makes one due). The call's row of
//    unknown outcome and its reversal are kept as after a time-out: by the
//    link server, which stores its calls' rows itself (KdrCom, FennickCom), or
//    by the journal entry of the server's own call (TCallInFlight::Went);
//  - once the record carries the outcome the call's row keeps, an error after
//    it leaves that answer as it stands: it says no more and no less than the
//    row.
// Each link marks, in the thread that processes the transaction, how far its
// call got; every guarded step of a route reads the mark here.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/local_server/hresult.h"
#include "platform/local_server/server_connection.h"
#include "server/core/qv_tran.h"

namespace quorlen {

enum class TCallReach {
  NotSent,      // nothing of the request left the server yet
  MayHaveGone,  // the request may have reached the host: its outcome is unknown
  Answered,     // the record carries the outcome the call's row keeps
};

// How far the call of the step in hand got, in this thread.
TCallReach CurrentCallReach();
// Just before the first byte of a request goes to a host's socket, or once
// the link knows it went: from here an error leaves the outcome unknown;
// `reversalDue` where the link's time-out makes the call's reversal due.
void MarkCallMayHaveGone(bool reversalDue = false);
// The record now says what the call's row keeps.
void MarkCallAnswered();

// A call through a local server (KdrCom, FennickCom) in this thread, made
// around the call itself: the request may have gone once the link server had
// it whole, or answered it (Returned); an error before either (the server's
// object missing, the arguments not made) sent nothing.
class TLinkServerCallMark {
 public:
  TLinkServerCallMark();
  ~TLinkServerCallMark();
  TLinkServerCallMark(const TLinkServerCallMark&) = delete;
  TLinkServerCallMark& operator=(const TLinkServerCallMark&) = delete;
  void Returned(HRESULT result) { answered_ = !Failed(result); }
  // The call goes again from here (its link program started again): what
  // the restart itself exchanged with the new program is none of the call's.
  void Again() { deliveredBefore_ = RequestsDelivered(); }

 private:
  std::uint64_t deliveredBefore_;
  bool answered_ = false;
};

// The answer to an error of one of the transaction's steps (`operation`, the
// error's text `message`), by how far its call got (the mark when not given):
// the record's result and the trace line "ERROR: <operation>- <message>; ...",
// with an audit entry naming the masked card and amount when the outcome is
// unknown.
void AnswerInnerError(TQVTran& tran, const std::string& operation, const std::string& message);
void AnswerInnerError(TQVTran& tran, const std::string& operation, const std::string& message, TCallReach reach,
                      bool reversalDue = false);

// The text of an error caught anywhere ("Unknown exception" for one that
// carries none).
std::string ErrorMessageOf(const std::exception_ptr& failure);

// Runs one step of a transaction's processing with a mark of its own: an
// error it raises is answered by AnswerInnerError. A step that ends after its
// call went has its answer in the record. The step's mark goes on to the step
// around it, so that an error there is told by the same call; a step that
// breaks before its own call, after a call of a step around it went, leaves
// the transaction of unknown outcome. The outermost step is the
// transaction's: nothing of its mark stays for the next one.
void RunGuarded(const std::string& operation, TQVTran& tran, const std::function<void()>& step);
// The same for a step that answers whether it was approved: false after an error.
bool RunGuardedStep(const std::string& operation, TQVTran& tran, const std::function<bool()>& step);

// A result reader of a link server's row: once it has read the row into the
// record, the record says what the row says. A reader that fails is tried
// once more (the row is there; a busy moment passes); failing again, the
// error is answered as any other.
void ReadCallRow(const std::string& operation, TQVTran& tran, const std::function<void()>& read);

}  // namespace quorlen
