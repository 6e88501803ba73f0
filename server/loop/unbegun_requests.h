#pragma once
// A request the last run took but never began: the loop renames each request
// of a batch to its hold file before it answers the first, so a stop in the
// middle of a batch leaves the batch's later requests held with nothing done
// for them (the last one perhaps renamed and not yet kept encrypted). Such a
// request is answered after the stop like one still waiting: its hold file
// goes back to the request's name, to be taken again.
//
// Only what cannot have reached a host goes back. A request is taken as never
// begun when none of its lines was answered (its answers so far are none at
// all, not a byte), none has a stored row, none has a call kept anywhere a
// call is kept until its row is in (the server's journal, a link server's
// journal or spool, the server's copies of calls a link server ended in: each
// carries its request line, call_journal.h), and none was approved offline
// (the offline file holds its line, to be sent later). A journal entry or copy
// that cannot be read might be any line's: then nothing goes back.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/store/row_spool.h"
#include "server/intake/request_file.h"

namespace quorlen {

// The request lines of the calls kept in `keepers`; false when an entry cannot
// be read.
bool KeptCallLines(const std::vector<TQVRowSpool>& keepers, std::set<std::string>& lines);
// The journals of the link servers' calls in flight.
std::vector<TQVRowSpool> LinkCallJournals();

// Puts the request of a hold the stop left never begun back under its
// request's name, as its client wrote it (the hold's encryption is the
// server's own, which not every format reads back), in a file made whole
// before it takes the name; the hold goes. Never in place of a request of the
// name its client wrote meanwhile, nor for a hold that holds no request:
// false (traced when something failed), the hold as it was.
bool PutBackAsRequest(const THeldRequest& held);

class TUnbegunRequests {
 public:
  // Whether `held` (as DescribeHeldRequest reads it, after the lines with a
  // stored outcome were answered) was never begun. What the stop left is read
  // once, at the first ask.
  bool NeverBegun(const THeldRequest& held);

 private:
  void ReadWhatTheStopLeft();
  bool LineMayHaveGoneOut(const THeldRequest& held, int index);

  bool read_ = false;
  // Whether every kept call could be read: otherwise no request goes back.
  bool whole_ = true;
  std::set<std::string> callLines_;
  std::set<std::string> offlineLines_;
  std::unique_ptr<TQVDatabase> database_;
};

}  // namespace quorlen
