#pragma once
// The EFSNet transactions of several calls: a gift replacement or
// combination (the old card's balance asked, the new card credited with it,
// the old card emptied) and a force of an authorisation the store does not
// hold (the clerk's voice authorisation recorded, then settled). Each call
// carries the request's line into its journal entry and its row, so that
// whichever call a kill interrupts, the line has a row at the next start: the
// newest of its rows answers it, the last call's (call_journal.h).
//
// A call that, approved, leads on to another is no outcome of its request: a
// line whose newest row is such an approval was stopped between its calls
// (the new card may hold the value while the old one still does), and it is
// answered as of unknown outcome, to be looked at before it is run again.
#include <string>

#include "common/store/call_journal.h"

namespace quorlen {

// Why a request stopped between its calls has no outcome.
inline constexpr const char* kEndedBetweenCalls = "the program ended between the calls of the transaction";

// Whether an approved EFSNet row of the stored type `rowType` (its TRANTYPE)
// leads a request of `requestType` on to a further call.
bool ConcordCallLeadsOn(int requestType, const std::string& rowType);

// The request line of this thread, handed to each call of a transaction of
// several calls (each journalled call takes the line it finds).
class TLineForEachCall {
 public:
  TLineForEachCall() : line_(CurrentRequestLine()) {}
  // The next call carries the line.
  void Hand() const { SetRequestLine(line_); }

 private:
  std::string line_;
};

}  // namespace quorlen
