#pragma once
// What KdrCom makes of the host's answer to a request read after the
// request's call had ended (its caller gave up waiting, the line dropped):
// where it says the host moved money, the owner must learn of it from more
// than the traffic log. The error log gets one line and the audit one
// warning, each with the request's kind, its masked card, its amount, the
// approval code and what was done about it; the server's trace gets the same
// line (late_answer_notices.h); and the request's row of unknown outcome
// notes that the host approved it late, weighed against what the row says of
// its reversal (late_answer_note.h), so that an approval that came after its
// reversal was answered sends the reversal once more, or says the sale may
// stand.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/store/late_answer_note.h"

namespace quorlen {

class TQVDatabase;

// The request as a late answer's report names it.
struct TLateRequest {
  std::string Method;   // "CRetail::Purchase"
  std::string Account;  // the card's mask
  std::string Amount;   // as its row holds it
  std::string Kind;     // as the records name it ("CC Purchase")
  // The reversal the server takes the sale back with ("1", "2"), empty for
  // a request it takes none of.
  std::string Reversal;
};

// The note of the row of unknown outcome of a request the host answered
// late, between the call's thread (which keeps the row) and the link thread
// (which reads the late answer), whichever comes first.
class TLateAnswerRow {
 public:
  // `identity`: the call's journal identity, which its row carries (empty:
  // the request keeps no row).
  explicit TLateAnswerRow(std::string identity) : identity_(std::move(identity)) {}
  // No late answer can come through it any more: the mark of its read goes.
  ~TLateAnswerRow();
  TLateAnswerRow(const TLateAnswerRow&) = delete;
  TLateAnswerRow& operator=(const TLateAnswerRow&) = delete;

  // The call's thread keeps its row through `keep`, given the note of a late
  // answer read before (empty: none) to write with it. A row whose reversal
  // of `reversalType` the server sends ("1", "2"; empty: none), with no late
  // answer read yet, gets the mark of its late read first (late_read_marks.h),
  // before the server can send the reversal.
  template <typename Keep>
  void KeepRow(const std::string& reversalType, Keep&& keep) {
    std::lock_guard lock(mutex_);
    if (pending_.empty() && !reversalType.empty()) MarkRead(reversalType);
    keep(pending_);
    pending_.clear();
    kept_ = true;
  }
  // The link thread's note: written on the row when it is kept, else with it
  // (and then before any reversal of it was answered). `inTransaction` runs
  // within the write that notes a stored row. The words of what became of
  // it, for the report; `weighed` what became of the sale's reversal.
  std::string Note(const TLateAnswerAsk& ask, TLateAnswerWeighed& weighed,
                   const std::function<void(TLateAnswerWeighed, TQVDatabase&)>& inTransaction);

 private:
  void MarkRead(const std::string& reversalType);

  std::mutex mutex_;
  const std::string identity_;
  bool kept_ = false;
  bool marked_ = false;
  std::string pending_;
};

// The report's text of `frame` read late for `request`: "<method>: LATE HOST
// ANSWER - the host approved for $12.50 after the call had ended (approval
// code 123456, "AP", item 0003 of batch 0001) (<masked card> - <amount> -
// <kind>)"; empty when it says the host moved no money.
std::string LateAnswerText(std::string_view frame, const TLateRequest& request);

// Writes the report to the error log and the audit and notes the row
// (`row` may be null: the request keeps none), weighed by `came`, the moment
// the link read the frame; nothing for a frame that moved no money.
void ReportLateAnswer(std::string_view frame, std::chrono::steady_clock::time_point came, const TLateRequest& request,
                      const std::shared_ptr<TLateAnswerRow>& row);

}  // namespace quorlen
