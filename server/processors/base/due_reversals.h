#pragma once
// The reversals owed for calls whose outcome is unknown: a call a program's
// end cut short, or a time-out whose own reversal met no host. The row of
// such a call says which reversal it is due (reversal_notes.h); each goes,
// between the requests, whenever the link is up, until a host answers it, and only
// that answer marks the row reversed or declined. A try that meets no answer
// (no connection, a time-out, the link server gone) counts on the row, leaves
// it due and gives it its own time of next try after a pause that grows with
// its tries (due_reversal_rows.h): a reversal the host never answers waits
// its turn, the others go meanwhile. While a link's tries go out and meet no
// answer, its tries pause together as well (one a pause, the pause growing as
// a row's does), so the requests beside them meet at most one try a pause;
// the first answer to a reversal ends it. An answer to any other request of
// the link (a host that answers a sale is there) cuts it to its first step,
// 10 s after the last unanswered try, and every row due goes then, whatever
// its own next try. A try that reached no host at all finds
// the link down: the pass ends there. A link not known to be up (after such
// a try, or at the program's start) takes every row due at its next pass,
// whatever its next try, so that what waited through an outage or a stop
// goes as soon as the host is there. Before it goes, the row is claimed in
// the same write that checks it is still due and unclaimed, so no reversal is
// in flight twice, even by two programs at once; the claim of a program that
// ended makes the row due again. Traced and audited with the card masked.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/store/reversal_notes.h"
#include "server/core/qv_tran.h"

namespace quorlen {

// A row due a reversal, as read back, its card decrypted.
struct TDueReversal {
  std::string QVID;
  std::string Description;
  // The row's REVERSALNO as read: empty, or a claim left by an ended program.
  std::string Claim;
  TReversalNote Note;
  // The type to send: the row's own, or the link's when the row names none.
  std::string Type;
  std::string Cents;
  // The reference number the call went with (RECEIPTNO).
  std::string Reference;
  TQVTran Call;
};

// What one try of a reversal came to.
struct TReversalTry {
  // A host answered it; else nothing is known of it and it stays due.
  bool Answered = false;
  // The answer took the call back.
  bool Reversed = false;
  // The host's code; without an answer, why none came ("H1032", "not connected").
  std::string Code;
  // Without an answer: the request went out (the host may have seen it and
  // not answered); false when nothing reached the host (the link is down).
  bool Sent = false;
  // With an answer: when the link's reader took it in, where the link tells
  // it (KdrCom over IP); a late approval of the call is weighed against it.
  std::optional<TMoment> AnsweredAt = std::nullopt;
};

struct TDueReversalLink {
  // Traced and audited under this name.
  const char* Operation;
  // What the call is called in the trace and the audit ("sale", "call").
  const char* Kind;
  int Processor;
  // Only rows of this merchant (store) when not empty.
  std::string Merchant;
  // The type a row that names none is sent with.
  std::string DefaultType;
  // False: the link as set now has no reversal; what is due waits for one.
  bool CanReverse;
  // One bounded try of the reversal of `due`.
  std::function<TReversalTry(TDueReversal& due)> Send;
};

// Sends the reversals due whose try has come (every one due while the link
// is not known to be up), those never tried first, then in the order of their
// next try, one try each and none while a request for the link is in hand
// (requests_first.h), until one reaches no host (the rest wait for the link
// to be up again), one goes out without an answer (the rest wait for the
// link's pause: its tries pause together while they meet no answer), or
// `stopping` is set.
// Reads nothing while the link cannot reverse or its pause lasts. False when
// a try reached no host.
bool ReverseDueCalls(const TDueReversalLink& link, const std::atomic<bool>* stopping = nullptr);

// Writes on their rows the reversals' answers kept for them
// (kept_reversal_answers.h), whatever the link can do now: a link on its
// back-up that takes nothing back still settles what was answered. Every
// pass of ReverseDueCalls begins with it.
void SettleKeptAnswers(const TDueReversalLink& link);

// The moment the first row a pass left waiting (its own pause, or its
// link's) may go, of every link; nothing when none waits. What the passes
// found last.
std::optional<std::chrono::steady_clock::time_point> NextDueReversalTry();
// Before a pass over every link: what it finds replaces what the last found,
// so a link it does not reach this time (its store gone, its link not up for
// reversals) leaves no moment behind that would call the runner back at once.
void StartDueReversalPass();
// A link that cannot reverse now and may at `when` (the first processor's
// on its modem back-up, until its re-connect): the runner comes back then.
// Within a pass over every link; the next pass's finding replaces it.
void ComeBackForLinkAt(int processor, std::chrono::steady_clock::time_point when);
// Told (any thread) of a call's reversal left due outside a pass of the
// reversals due: its own try met no answer, or it was left to them. The
// runner comes back for it then, a request after it or not. Empty: no one.
void SetReversalLeftDueListener(std::function<void()> listener);
void ReversalLeftDue();
// A host answered a request of the link (`processor`, the store `merchant`
// where the link is a store's): the pause its unanswered tries left ends
// ReversalPause(1) after the last of them (at once when that is over), and
// its next pass takes every row due whatever its next try. Any thread. The
// listener is told (any thread) when a pause so ends sooner, so that the
// runner comes back then, not when the pause would have ended. Empty: no one.
void LinkAnsweredRequest(int processor, const std::string& merchant = {});
void SetLinkAnsweredListener(std::function<void()> listener);
// Tests: the clock the links' pauses go by (the monotonic clock when empty);
// what was known of the links is forgotten.
void SetReversalPauseClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock);

// True when a row of `processor` owes a reversal, whatever its next try: a
// link that cannot reverse as set now may bring back one that can for it.
bool AnyReversalDue(int processor);

// The answer's text after a call's own reversal, tried at once (`tried`;
// nothing when it waits with the reversals due): the clerk may run the call
// again only once the host took it back, and is told whether the host
// declined it or it is due still.
std::string WithReversalTried(const std::string& text, const std::optional<TReversalTry>& tried);

// The pause before the next try of a reversal that has met no answer `tries`
// times: 10 s after the first, doubled after each further one, at most 10
// minutes. A link's tries pause so too after as many unanswered in a row.
std::chrono::seconds ReversalPause(int tries);

// The id of the newest row of unknown outcome of `processor` stored after
// the row `newestBefore` (a call's mark); empty when there is none (its row
// waits in a spool, or none could be kept).
std::string UnknownOutcomeRowAfter(int processor, std::int64_t newestBefore);

// The reversal due on the row `qvid` alone, at once: the time-out reversal
// a link sends right after its call was left of unknown outcome. Claimed,
// sent, settled and told as ReverseDueCalls does: what came of the try;
// nothing when the row is not due or another program has claimed it (the
// reversal is then that program's to send, or settled).
std::optional<TReversalTry> ReverseDueRow(const TDueReversalLink& link, const std::string& qvid);

}  // namespace quorlen
