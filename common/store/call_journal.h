#pragma once
// The journal of a program's calls in flight. Before a call that may move
// money goes to a host, its request row (type, amount, merchant, the card
// encrypted and masked, the request's identity) is written as an entry of its
// own beside the spool, encrypted and synced as a spooled row is, readable by
// the owner only. The entry goes once the call's row is in the database: at
// the call's end when it went in at once; when it waits in the spool, or could
// not be kept at all, once the entry is resolved (its row found in by its
// mark, or a row of unknown outcome stored in its place). An
// entry found after the program ended (a crash, a kill) is resolved: the row
// of an unknown outcome is stored, once, with an audit entry and a trace line
// naming the masked card and amount, unless the call's own row was stored
// before the program ended (its mark is the entry's identity).
//
// A sale that the processor's link takes back when its outcome is unknown
// (the first processor's time-out reversal) is journalled with the type of
// that reversal in its request row's REVERSALNO ("1" or "2"). Its entry, left
// after an end, becomes a row whose description says the reversal is due
// (EndedCallDescription, with the note of reversal_notes.h); the processor's
// link sends it once the link is up and writes on the row what came of it. An EFSNet call that the time-out
// reversal takes back carries kTimeOutReversalDue there in the same way.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/store/reversal_notes.h"
#include "common/store/row_spool.h"

namespace quorlen {

// Why the row of an entry left after an end has no outcome.
inline constexpr const char* kEndedDuringCall = "the program ended during the host call";
// Why the row of a call an error broke off after its request went has none.
inline constexpr const char* kBrokenOffByError = "an error in the program after the request went";

// The description of a row of unknown outcome: "OUTCOME UNKNOWN - <reason>",
// then "; " and `note` when there is one (at most the column's 100 characters).
std::string UnknownOutcomeDescription(const std::string& reason, const std::string& note = {});
// The description of such a row: "OUTCOME UNKNOWN - <kEndedDuringCall>",
// then "; " and `note` when there is one (at most the column's 100 characters).
std::string EndedCallDescription(const std::string& note = {});
// The row of unknown outcome a call in flight whose program ended becomes,
// from its request row: the reason kEndedDuringCall, with the reversal due
// its REVERSALNO names ("1", "2", kTimeOutReversalDue) unless `answered` (its
// host call ended in the program before it could be kept). `reason` gets the
// reason the row's description gives.
// `cause` replaces kEndedDuringCall for a call that ended in the program
// without its row (its outcome could not be stored).
TQVTransactionValues EndedCallRow(const TQVTransactionValues& request, bool answered, std::string* reason = nullptr,
                                  const std::string& cause = kEndedDuringCall);

// The request line a call serves, so that whatever step a stop hits, the
// outcome the call stored can answer its line at the next start: a key the
// server's intake makes of the held request file and the line's place in it
// (letters only), empty for a call no request file waits on. The line is
// handed to the next call journalled in this thread (the server's own calls;
// in a link server, the line the server handed over before its call), which
// takes it: its entry's identity ends with '@' and the line, and the row the
// call stores keeps that identity as its mark (QVSPOOLED), so the row is found
// by its line (TQVDatabase::RowOfRequestLine).
void SetRequestLine(const std::string& line);
std::string CurrentRequestLine();
// The identity of a call's entry for a request line (a new identity alone
// without one), and the line an identity names (empty for none).
// A server that wants to know its call's entry hands over a whole identity
// instead of the line (HandedCallIdentity): a text with the '@' is taken as
// the entry's identity as it stands when it has an identity's form.
std::string CallIdentityFor(const std::string& requestLine);
std::string RequestLineOf(const std::string& identity);
// A new whole identity for a call serving `requestLine` (empty for none),
// to hand to a link server before its call.
std::string HandedCallIdentity(const std::string& requestLine);

// The request line for the calls of one step of this thread, cleared at its end.
class TRequestLineScope {
 public:
  explicit TRequestLineScope(const std::string& line) { SetRequestLine(line); }
  ~TRequestLineScope() { SetRequestLine({}); }
  TRequestLineScope(const TRequestLineScope&) = delete;
  TRequestLineScope& operator=(const TRequestLineScope&) = delete;
};

// The journal folder below a program's data folder.
std::string JournalFolderOf(const std::string& dataFolder);

// Whether a journal's entries tell a call that never began to go from one
// that did. A link program's do (Kept): each entry is written with a mark
// beside it that its request has not gone yet, and the mark is taken away,
// the folder synced, before the first byte goes to the host (MarkSending).
// An entry whose mark still stands when a program that ended is resolved was
// never sent: it goes without a row, its request "not sent", never reversed.
// An entry without a mark (a journal without them, or an earlier version's)
// counts as sent: only what is known never to have gone is called so.
enum class TSendMarks { None, Kept };

class TCallJournal {
 public:
  TCallJournal(std::string folder, const TQVRowWriter& writer, std::string eventSource,
               TSendMarks marks = TSendMarks::None);

  // Writes the entry of a call about to be sent; raises when it cannot (the
  // call must not go then).
  TQVRowSpool::TSpooled Begin(const TQVTransactionValues& request);
  // The call has ended in this process, its outcome kept.
  void End(const TQVRowSpool::TSpooled& entry);
  // The request of the entry named is about to go to the host: its mark of a
  // request not gone is taken away and the folder synced. False when that is
  // not on disk (the request must not go then). True for a journal without
  // marks.
  [[nodiscard]] bool MarkSending(const std::string& entryName);
  // Whether an entry carrying `identity` still has its mark of a request not
  // gone: its program ended (or gave up) before the first byte.
  bool NeverSent(const std::string& identity) const;
  // Called whenever an entry is left to ResolveLeft (any thread): a program
  // that retries its left calls on its own is woken by it.
  void OnLeft(std::function<void()> listener);
  // The call has ended in this process without its row in the database (it
  // waits in the spool, or could be neither stored nor spooled, as on a full
  // disk): the entry stays, to be resolved by ResolveLeft while the program
  // runs on.
  // `answered`: the host call itself ended in this process (its answer
  // stands, or its reversal went already): the row it becomes owes no reversal.
  // `cause`: why its row says the outcome is unknown (kEndedDuringCall when empty).
  void Leave(const TQVRowSpool::TSpooled& entry, bool answered = false, const std::string& cause = {});
  // Resolves the entries a program that ended left, once `spool` (that
  // program's spool) is empty: rows it kept go in before any is called
  // unknown. The number of unknown outcomes stored. A spool the database
  // keeps out for more than a moment leaves every entry for ResolveLeft; raises
  // when the database refuses a row; what is not resolved stays.
  int Resolve(TQVDatabase& database, TQVRowSpool& spool, const std::string& operation);
  // Resolves the entries that calls of this process left (Leave) as Resolve
  // does; the calls still in flight are not touched. Raises as Resolve does.
  int ResolveLeft(TQVDatabase& database, TQVRowSpool& spool, const std::string& operation);
  bool HasLeft() const;
  // The newest entry's sequence number, begun or written (TQVRowSpool::LastSequence).
  uint64_t LastSequence() const { return entries_.LastSequence(); }
  // Whether no entry is on disk: no call in flight, none left.
  bool Empty() const { return entries_.Empty(); }
  // Whether an entry that reads whole carries `identity` (a damaged one
  // carries none), or one that cannot be read for want of the key may.
  bool Holds(const std::string& identity) const;
  // An entry whose identity `heldElsewhere` finds in another journal (a link
  // server's entry of the same call, which the server's own entry of an
  // administrative request or a gift inquiry shares) is not resolved while
  // that journal holds it: the other program's row of the call, the host's
  // or one of unknown outcome, comes under the same identity, and this entry
  // must not become a second row beside it. It stays left, resolved once the
  // other journal let go of it (then it finds that row and stores none).
  void DeferWhileHeldElsewhere(std::function<bool(const std::string& identity)> heldElsewhere);
  // The names of the entries set aside as damaged since the last take.
  std::vector<std::string> TakeSetAside();
  const std::string& EventSource() const { return eventSource_; }
  // Whether the failure to write an entry is the first of its episode (an
  // entry written ends the episode).
  bool FirstFailureOfEpisode() { return !failing_.exchange(true); }
  void EntryWritten() { failing_.store(false); }

 private:
  // Resolves the entries of the names given (all when null).
  int ResolveEntries(TQVDatabase& database, TQVRowSpool& spool, const std::string& operation,
                     const std::vector<std::string>* names);
  // The mark of the entry named that its request has not gone.
  std::string UnsentMarkOf(const std::string& entryName) const;
  bool HasUnsentMark(const std::string& entryName) const;
  // Whether an entry carries `identity` (with `onlyUnsent`, one still marked
  // as not begun to go).
  bool EntryOf(const std::string& identity, bool onlyUnsent) const;
  // Lets go of an entry whose request never went: no row, a trace line.
  void LetGoUnsent(const std::string& name, const TQVTransactionValues& request, const std::string& operation);
  // Marks whose entry is gone (a program that ended between the two writes).
  void RemoveStrayMarks();

  TQVRowSpool entries_;
  mutable std::mutex leftLock_;
  std::vector<std::string> left_;
  // The entries left whose host call ended in this process.
  std::vector<std::string> answered_;
  // The causes given for entries left, by name.
  std::vector<std::pair<std::string, std::string>> causes_;
  std::vector<std::string> setAside_;
  const TQVRowWriter& writer_;
  std::string eventSource_;
  std::function<bool(const std::string&)> heldElsewhere_;
  std::function<void()> onLeft_;
  std::atomic<bool> failing_{false};
  const TSendMarks marks_;
};

// The decline of a call that is not sent because its entry cannot be written.
inline constexpr const char* kNotJournalledText = "The system cannot store transactions: the call cannot be journalled";

// The journal of the server's own host calls (EFSNet and the gift-card web
// host), beside its spool: one for the process, which alone knows the calls
// it left.
TCallJournal& ServerCallJournal();
// The calls of the server whose outcome no disk could keep become rows of
// unknown outcome once the database and spool take them (traced under
// `operation` when they still cannot).
void ResolveServerCallsLeft(const std::string& operation);

// An entry for the life of one call in this thread: the first row the call
// stores carries its identity.
class TCallInFlight {
 public:
  TCallInFlight(TCallJournal& journal, const TQVTransactionValues& request);
  ~TCallInFlight();
  TCallInFlight(const TCallInFlight&) = delete;
  TCallInFlight& operator=(const TCallInFlight&) = delete;

  // The call's outcome could not be kept: its entry stays (TCallJournal::Leave),
  // its row to say `cause` (kEndedDuringCall when empty).
  void Leave(const std::string& cause = {}) {
    left_ = true;
    cause_ = cause;
  }
  // The entry's identity, which the first row the call stores carries.
  const std::string& Identity() const { return entry_.Identity; }
  // The entry's file name (TCallJournal::MarkSending).
  const std::string& EntryName() const { return entry_.Name; }
  // The host call is over, whatever its outcome: should the entry stay, no
  // reversal is owed for it.
  void Answered() { answered_ = true; }
  // The host's answer is not given after all (its approval could not be
  // kept): should the entry stay, its reversal is owed again.
  void ReversalOwed() { answered_ = false; }
  // The request may have reached the host from now on: should an error
  // unwind the call before its row is stored, the entry stays, its row to
  // say the outcome is unknown (kBrokenOffByError), with the reversal due
  // as after a time-out.
  void Went() { went_ = true; }

 private:
  TCallJournal& journal_;
  TQVRowSpool::TSpooled entry_;
  bool left_ = false;
  bool answered_ = false;
  bool went_ = false;
  // The errors under way when the call began: one more at its end is an
  // error that broke it off.
  int errorsBefore_;
  std::string cause_;
};

// Writes the journal entry of a call about to be sent into `inFlight`. When
// it cannot be written (the folder full or not writable) the call must not
// go: false, the failure traced under `operation` with the card masked, and
// the first failure of an episode (until an entry can be written again)
// audited under the journal's event source.
[[nodiscard]] bool BeginJournalledCall(TCallJournal& journal, std::optional<TCallInFlight>& inFlight,
                                       const TQVTransactionValues& request, const std::string& operation);

}  // namespace quorlen
