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
//
// That proves nothing of a kind of request whose call may reach a host and
// leave nothing carrying its line once it ended (every EFSNet call while its
// rows are not stored): such a request is never taken again, as the links
// the installation uses carry it (CallsSeen). One whose calls only read what
// the host holds and keep nothing (an EFSNet host report) is taken again: a
// second reading moves nothing.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/store/row_spool.h"
#include "server/intake/request_file.h"
#include "server/loop/put_back_request.h"

namespace quorlen {

// The request lines of the calls kept in `keepers`; false when an entry cannot
// be read.
bool KeptCallLines(const std::vector<TQVRowSpool>& keepers, std::set<std::string>& lines);
// The journals of the link servers' calls in flight.
std::vector<TQVRowSpool> LinkCallJournals();
// Whether an entry of those journals that reads whole carries `identity`.
bool LinkCallJournalsHold(const std::string& identity);

// What the start can see of the calls a kind of request makes to a host.
enum class TCallsSeen : unsigned char {
  NoCall,      // nothing of it reaches a host
  Repeatable,  // its calls only read what the host holds and keep nothing:
               // sent again, they move nothing
  Journalled,  // each call is journalled with its request line before it
               // goes, and its row keeps the line once the entry is gone
  Unseen,      // a call may go out and leave nothing the start can see
};

// The links a request may go by, as the installation's settings name them.
struct TLinksInUse {
  bool training = false;     // nothing reaches a host
  bool efsnetCards = false;  // cards through EFSNet, else the first processor
  bool efsnetGift = false;   // gift cards through EFSNet, else Fennick (by modem or over HTTPS)
  bool efsnetKeepsCalls = false;  // EFSNet's rows are stored, so they keep their lines
  static TLinksInUse FromSettings();
};

// What the start can see of the calls of a request of `type` by `links`.
TCallsSeen CallsSeen(int type, const TLinksInUse& links);

class TUnbegunRequests {
 public:
  // Whether `held` (as DescribeHeldRequest reads it, after the lines with a
  // stored outcome were answered) was never begun. What the stop left is read
  // once, at the first ask.
  bool NeverBegun(const THeldRequest& held);
  // Whether nothing of line `index` of `held` can have gone out, by the same
  // rules: a line after the one a kill came in the middle of.
  bool LineNeverWent(const THeldRequest& held, int index);

 private:
  void ReadWhatTheStopLeft();
  bool LineMayHaveGoneOut(const THeldRequest& held, int index);

  bool read_ = false;
  TLinksInUse links_;
  // Whether every kept call could be read: otherwise no request goes back.
  bool whole_ = true;
  std::set<std::string> callLines_;
  std::set<std::string> offlineLines_;
  std::unique_ptr<TQVDatabase> database_;
};

}  // namespace quorlen
