#include "server/processors/base/due_reversals.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/late_answer_note.h"
#include "common/store/qv_database.h"
#include "common/store/row_notes.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "common/store/kept_reversal_answers.h"
#include "server/processors/base/requests_first.h"

namespace quorlen {

namespace {

// A pass tries at most this many rows; the rest go at the next.
constexpr int kRowsPerPass = 200;
// The pause after the first try that met no answer; doubled after each
// further one, up to the longest.
constexpr std::chrono::seconds kFirstPause{10};
constexpr std::chrono::seconds kLongestPause{std::chrono::minutes(10)};
// How soon an answer kept for a row that could not be written is tried again.
constexpr std::chrono::seconds kKeptAnswerPause{10};

std::chrono::seconds SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
}

using Clock = std::chrono::steady_clock;

// The clock of the links' pauses; a test's own where it set one.
std::mutex clockMutex;
std::function<Clock::time_point()> testClock;

Clock::time_point PauseClockNow() {
  std::lock_guard lock(clockMutex);
  return testClock ? testClock() : Clock::now();
}

// What is known of each link (processor and store) from its tries.
// Whether its last try got through (an answer, or at least the request
// sent): any other link (this program just started, its last try reached no
// host) takes every row due at its next pass, whatever its next try, so that
// what waited through an outage or a stop goes as soon as the host is there.
// While its tries go out and meet no answer, the link's tries pause together,
// one try a pause, the pause growing as a row's does: a host that takes
// reversals and never answers them costs the sales beside them at most one
// try under way a pause, however many rows are due; an answer of the host
// to any other request of the link cuts the pause to its first step (the
// host is there: what is due goes within seconds, and a sale a second still
// meets a try one pause at most). And when its last pass left a row
// waiting, the moment it may go.
class TLinkStates {
 public:
  void Tried(const TDueReversalLink& link, const TReversalTry& answer) {
    std::lock_guard lock(mutex_);
    TState& state = states_[Key(link)];
    state.up = answer.Answered || answer.Sent;
    if (answer.Answered) {
      state.unanswered = 0;
    } else if (answer.Sent) {
      ++state.unanswered;
      state.lastTry = PauseClockNow();
      state.pauseEnd = state.lastTry + ReversalPause(state.unanswered);
    }
  }
  // A host answered another request of the link: the pause of its
  // unanswered tries ends the first pause after the last of them (at once
  // when that is over), and the next pass takes every row due, as after an
  // outage. True when the pause so ends sooner.
  bool AnsweredRequest(int processor, const std::string& merchant) {
    std::lock_guard lock(mutex_);
    TState& state = states_[Key(processor, merchant)];
    // A link not known to be up takes every row at its next pass anyway.
    if (!state.up || state.unanswered == 0) return false;
    state.takeAll = true;
    const Clock::time_point end = std::max(PauseClockNow(), state.lastTry + ReversalPause(1));
    if (end >= state.pauseEnd) return false;
    state.pauseEnd = end;
    return true;
  }
  // Whether the next pass takes every row due: the link not known to be up,
  // or a host's answer since it last took them; taken.
  bool TakeAll(const TDueReversalLink& link) {
    std::lock_guard lock(mutex_);
    TState& state = states_[Key(link)];
    return !state.up || std::exchange(state.takeAll, false);
  }
  // The end of the pause the link's unanswered tries left, while it lasts.
  std::optional<Clock::time_point> Pause(const TDueReversalLink& link) {
    std::lock_guard lock(mutex_);
    const TState& state = states_[Key(link)];
    if (state.unanswered == 0 || PauseClockNow() >= state.pauseEnd) return std::nullopt;
    return state.pauseEnd;
  }
  void SetNext(const TDueReversalLink& link, std::optional<Clock::time_point> next) {
    SetNext(Key(link), next);
  }
  void SetNext(const std::string& key, std::optional<Clock::time_point> next) {
    std::lock_guard lock(mutex_);
    states_[key].next = next;
  }
  void ComeBackAt(int processor, Clock::time_point when) { SetNext(Key(processor, {}), when); }
  // When the answers kept for rows are tried again; nothing when none wait.
  void KeptAnswersWait(std::optional<Clock::time_point> when) {
    std::lock_guard lock(mutex_);
    keptAnswers_ = when;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    states_.clear();
    keptAnswers_.reset();
  }
  void ForgetNext() {
    std::lock_guard lock(mutex_);
    for (auto& [key, state] : states_) state.next.reset();
  }
  std::optional<Clock::time_point> Earliest() {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> earliest = keptAnswers_;
    for (const auto& [key, state] : states_) {
      if (state.next && (!earliest || *state.next < *earliest)) earliest = state.next;
    }
    return earliest;
  }

 private:
  struct TState {
    bool up = false;
    // Tries that went out and met no answer since the last answered one.
    int unanswered = 0;
    Clock::time_point lastTry;
    Clock::time_point pauseEnd;
    // A host answered another request since the pause began.
    bool takeAll = false;
    std::optional<Clock::time_point> next;
  };
  static std::string Key(int processor, const std::string& merchant) {
    return std::to_string(processor) + "/" + UpperCase(Trim(merchant));
  }
  static std::string Key(const TDueReversalLink& link) { return Key(link.Processor, link.Merchant); }
  std::mutex mutex_;
  std::map<std::string, TState> states_;
  std::optional<Clock::time_point> keptAnswers_;
};

TLinkStates& LinkStates() {
  static TLinkStates links;
  return links;
}

// Whether a row of the store `merchantId` is the link's: a link of no store takes every row.
bool OfLinkStore(const TDueReversalLink& link, const std::string& merchantId) {
  return link.Merchant.empty() || UpperCase(Trim(merchantId)) == UpperCase(Trim(link.Merchant));
}

std::mutex leftDueMutex;
std::function<void()> leftDueListener;
std::mutex answeredMutex;
std::function<void()> answeredListener;

// The moment the first row of the link left waiting may go: its time of next
// try, now for one never tried; nothing when none is due. Rows of another
// store, and rows another running program has claimed, are not this link's
// to send.
std::optional<Clock::time_point> NextRowTry(TQVDatabase& database, const TDueReversalLink& link, int limit) {
  const std::chrono::seconds wallNow = SecondsNow();
  for (const std::int64_t id : DueReversalRowIds(database, link.Processor, wallNow, kLongestPause, true, limit)) {
    database.ExecWaiting("select REVERSALNO, MERCHANTID, DESCRIPTION from QVTRANSACTION where QVID = ?", {id});
    if (!database.Next()) continue;
    const std::string reversalNo = database.Column(1).AsString();
    if (!OfLinkStore(link, database.Column(2).AsString())) continue;
    if (ClaimInFlight(reversalNo) || ReadReversalNote(database.Column(3).AsString()).State != TReversalState::Due) {
      continue;
    }
    const std::optional<std::chrono::seconds> at = ReadReversalNextTry(reversalNo);
    // A next try further off than the longest pause is one a clock set back left: it counts as come.
    if (!at || *at <= wallNow || *at - wallNow > kLongestPause) return PauseClockNow();
    return PauseClockNow() + (*at - wallNow);
  }
  return std::nullopt;
}

// The row `qvid` when it is due a reversal of this link that no running
// program has claimed, its card decrypted (the decryptor made at the first).
std::optional<TDueReversal> ReadDue(TQVDatabase& database, const TDueReversalLink& link, const std::string& qvid,
                                    std::optional<TQVEncrypt>& decryptor) {
  database.ExecWaiting(
      "select QVID, DESCRIPTION, REVERSALNO, ACCOUNT, EXPYYMM, AMT, MERCHANTID, BANKID, MERCHANTTYPE, CLERK, "
      "CLERK_RAW, RECEIPTNO, RECEIPTNO_RAW, RECURRING, PURCHASECARD from QVTRANSACTION where QVID = ? and "
      "QVPROCESSOR = ? and RESULTCODE = ?",
      {qvid, link.Processor, kOutcomeUnknownCode});
  if (!database.Next()) return std::nullopt;
  const auto field = [&](const char* name) { return Trim(database.FieldByName(name).AsString()); };
  TDueReversal row;
  row.Description = database.FieldByName("DESCRIPTION").AsString();
  row.Note = ReadReversalNote(row.Description);
  if (row.Note.State != TReversalState::Due) return std::nullopt;
  row.Claim = database.FieldByName("REVERSALNO").AsString();
  if (ClaimInFlight(row.Claim)) return std::nullopt;
  if (!OfLinkStore(link, field("MERCHANTID"))) return std::nullopt;
  row.QVID = field("QVID");
  row.Type = row.Note.Type.empty() ? link.DefaultType : row.Note.Type;
  row.Cents = field("AMT");
  row.Reference = field("RECEIPTNO");
  if (!decryptor) decryptor.emplace();
  TQVTran& call = row.Call;
  call.ACCOUNT = decryptor->DecryptString(database.FieldByName("ACCOUNT").AsString());
  // Stored year and month first, as the call was sent.
  call.EXPIRATION = field("EXPYYMM");
  if (call.EXPIRATION.size() < 4) call.EXPIRATION.insert(0, 4 - call.EXPIRATION.size(), '0');
  call.AMOUNT = CentsAsDollars(row.Cents);
  call.MERCHANTID = field("MERCHANTID");
  call.BANKID = field("BANKID");
  call.MARKETTYPE = field("MERCHANTTYPE");
  // The clerk as the point of sale gave it; the short id where the row has no other.
  call.CLERK = field("CLERK_RAW").empty() ? field("CLERK") : field("CLERK_RAW");
  call.RECEIPT = field("RECEIPTNO_RAW");
  call.RECURRING = field("RECURRING") == "T";
  call.PURCHASECARD = field("PURCHASECARD") == "T";
  return row;
}

// Makes the reversal of `due` this program's to send: the claim goes on the
// row only while the row is still as read (due, unclaimed). False when
// another program claimed or settled it meanwhile.
bool Claim(TQVDatabase& database, TDueReversal& due, const std::string& claim) {
  HoldRowNotesWriter(kReversalClaimWriter.HoldStep);
  if (!ChangeRowNotes(database, due.QVID, {due.Description, due.Claim}, {due.Description, claim})) return false;
  due.Claim = claim;
  return true;
}

// What a settling found and did.
struct TSettled {
  TRowNotesWritten Result = TRowNotesWritten::NoRow;
  TRowNotes Written;
  TLateAnswerWeighed Weighed = TLateAnswerWeighed::NoteOnly;
  // A late approval was noted under the claim.
  bool LateNoted = false;
};

// Writes what came of the try on the row under the claim `claim`, on the
// notes the row has now: a note another program added meanwhile (KdrCom's of
// a late answer) stays before the reversal note, and a late approval noted
// under the claim is weighed by its moment against `answeredAt`, the moment
// the answer came. NoRow or LeftAsIs when the claim is no longer on the row
// (the owner settled it meanwhile), Crossed when other writers came between
// every try.
TSettled Settle(TQVDatabase& database, const std::string& qvid, const std::string& claim, const std::string& type,
                const TReversalTry& answer, const std::string& note, const std::string& next, TMoment answeredAt) {
  TSettled settled;
  settled.Result = RewriteRowNotes(
      database, qvid, kReversalSettleWriter,
      [&](const TRowNotes& now) -> std::optional<TRowNotes> {
        settled.Weighed = TLateAnswerWeighed::NoteOnly;
        const TReversalMarks marks = ReadReversalMarks(now.ReversalNo);
        settled.LateNoted = marks.LateNoted && answer.Answered && answer.Reversed;
        if (marks.Claim != claim) return std::nullopt;
        if (answer.Answered && answer.Reversed) {
          return SettleWithLateApproval(now, note, answeredAt, type, settled.Weighed);
        }
        return TRowNotes{WithReversalNote(now.Description, note), next};
      },
      &settled.Written);
  return settled;
}

// The note of what came of a try.
std::string TriedNote(const TReversalNote& due, const TReversalTry& answer) {
  return !answer.Answered ? ReversalDueNote(due.Type, due.Tries + 1)
         : answer.Reversed ? ReversedNote()
                           : ReversalDeclinedNote(answer.Code);
}

// Why a settling left the row as it was, for the trace; empty when it wrote.
std::string NotSettledWords(TRowNotesWritten result) {
  switch (result) {
    case TRowNotesWritten::Written:
      return {};
    case TRowNotesWritten::Crossed:
      return "; its row could not say so yet: other writers changed it between each of its tries";
    case TRowNotesWritten::LeftAsIs:
    case TRowNotesWritten::NoRow:
      break;
  }
  return "; its row was settled otherwise meanwhile (its claim is no longer on it)";
}

// The words of an answer kept for its row.
constexpr const char* kAnswerKept = "; the answer is kept and goes on its row as soon as it can be written";

std::string Subject(const TDueReversalLink& link, const TDueReversal& due) {
  return std::string("the ") + link.Kind + " of unknown outcome in row " + due.QVID + " (" +
         MaskAccount(due.Call.ACCOUNT) + " - " + due.Call.AMOUNT + ")";
}

// What a late approval noted under the claim came to once weighed against
// the reversal's answer; nothing where none was noted.
std::string LateApprovalWords(TLateAnswerWeighed weighed, bool lateNoted) {
  if (!lateNoted) return {};
  if (weighed == TLateAnswerWeighed::TakenBack) {
    return "; the host's late approval of it, noted on its row, came before this answer: the sale is taken back";
  }
  return std::string("; the host's late approval of it, noted on its row") +
         (weighed == TLateAnswerWeighed::OrderUnknown ? ": " : ", came after this answer: ") +
         LateAnswerOutcomeWords(weighed);
}

// Traced and audited: what a host's answer made of the call of unknown outcome.
void TellAnswer(const TDueReversalLink& link, const TDueReversal& due, const TReversalTry& answer,
                const std::string& marked, TLateAnswerWeighed weighed) {
  const std::string outcome =
      answer.Reversed ? " is reversed" : " is not reversed: the host declined its reversal (" + answer.Code + ")";
  const std::string text = Subject(link, due) + outcome + marked;
  if (answer.Reversed && marked.empty() &&
      (weighed == TLateAnswerWeighed::NoteOnly || weighed == TLateAnswerWeighed::TakenBack)) {
    TransactLog(false, 0, std::string(link.Operation) + "- " + text);
    AuditHostOutcome(link.Operation, text, EventSourceServer, TEventType::Information);
  } else {
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + text);
    AuditHostOutcome(link.Operation, text, EventSourceServer, TEventType::Warning);
  }
}

// What came of a try that got no answer: one that went out may have reached
// the host, which may have taken the call back; it is never said not to have.
std::string ReversalNotAnsweredWords(const TReversalTry& answer) {
  if (answer.Sent) return " went out and got no usable answer from the host (" + answer.Code + ", outcome unknown)";
  return " did not reach the host (" + answer.Code + ")";
}

// One try of the reversal of `due`, claimed first: what came of it, or
// nothing when another program claimed or settled the row meanwhile.
// The rows whose try this program has under way: a try waits for its answer
// on the work thread, which may run a pass of the reversals due meanwhile
// (a sale's own reversal waits before it goes); that pass leaves their
// entries and claims alone.
class TTriesUnderWay {
 public:
  explicit TTriesUnderWay(const std::string& qvid) : qvid_(qvid) {
    std::lock_guard lock(Mutex());
    Rows().insert(qvid_);
  }
  ~TTriesUnderWay() {
    std::lock_guard lock(Mutex());
    Rows().erase(qvid_);
  }
  TTriesUnderWay(const TTriesUnderWay&) = delete;
  TTriesUnderWay& operator=(const TTriesUnderWay&) = delete;
  static bool Holds(const std::string& qvid) {
    std::lock_guard lock(Mutex());
    return Rows().contains(qvid);
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::set<std::string>& Rows() {
    static std::set<std::string> rows;
    return rows;
  }
  const std::string qvid_;
};

std::optional<TReversalTry> TryReversal(TQVDatabase& database, const TDueReversalLink& link, TDueReversal& due) {
  // An answer kept for the row goes on it first (SettleKeptAnswers), never a
  // second try; nor does a try of the row under way here.
  if (TTriesUnderWay::Holds(due.QVID) || KeptReversalAnswerOf(due.QVID)) return std::nullopt;
  const TTriesUnderWay underWay(due.QVID);
  const std::string claim = ReversalClaim();
  if (!KeepReversalClaim(due.QVID, claim)) {
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- the reversal of " + Subject(link, due) +
                             " waits: its answer would have no place on the disk (" + KeptReversalAnswersFolder() +
                             "); it stays due");
    return std::nullopt;
  }
  if (!Claim(database, due, claim)) {
    ForgetKeptReversal(due.QVID);
    return std::nullopt;
  }
  due.Claim = claim;
  const TMoment sentAt = MomentNow();
  const TReversalTry answer = link.Send(due);
  // The call has returned, its answer in hand (a test holds the server here).
  HoldRowNotesWriter(kStepReversalAnswered);
  // The moment the answer came, as near to it as is known: when the link's
  // reader took it in, where the link tells it, else as the call returned
  // here. A late approval of the sale is weighed against it.
  const TMoment answeredAt = ReversalAnsweredAt(answer.AnsweredAt, sentAt, MomentNow());
  LinkStates().Tried(link, answer);
  std::string marked;
  if (answer.Answered && !KeepReversalAnswer({due.QVID, claim, true, answer.Reversed, answer.Code, answeredAt})) {
    marked = "; its answer could not be kept on the disk";
  }
  const std::string note = TriedNote(due.Note, answer);
  // Unanswered, the row waits its own pause; the others do not wait for it.
  const std::string next =
      answer.Answered ? std::string() : ReversalNextTry(SecondsNow() + ReversalPause(due.Note.Tries + 1));
  TSettled settled;
  try {
    settled = Settle(database, due.QVID, claim, due.Type, answer, note, next, answeredAt);
    marked += NotSettledWords(settled.Result);
  } catch (const std::exception& e) {
    settled.Result = TRowNotesWritten::Crossed;
    marked += std::string("; its row could not say so (") + e.what() + ")";
  }
  if (settled.Result == TRowNotesWritten::Crossed) {
    // Kept: written on the row at the next pass, which comes back for it.
    if (answer.Answered && marked.find("could not be kept") == std::string::npos) marked += kAnswerKept;
    LinkStates().KeptAnswersWait(PauseClockNow() + kKeptAnswerPause);
    ReversalLeftDue();
  } else {
    ForgetKeptReversal(due.QVID);
  }
  if (settled.Result == TRowNotesWritten::Written) {
    due.Description = settled.Written.Description;
    due.Claim = settled.Written.ReversalNo;
  }
  if (answer.Answered) {
    TellAnswer(link, due, answer, marked + LateApprovalWords(settled.Weighed, settled.LateNoted), settled.Weighed);
    return answer;
  }
  TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- the reversal of " + Subject(link, due) +
                           ReversalNotAnsweredWords(answer) + "; it stays due, tried " +
                           std::to_string(due.Note.Tries + 1) + " times" + marked);
  return answer;
}

// Writes on their rows the answers kept for them (a reversal answered while
// its row could not be written, by this program or one that ended), and
// lets go of the claims of tries whose answer never came; a row whose claim
// is no longer the entry's was settled otherwise. What still cannot be
// written is tried again a pause later.
void SettleKeptAnswersNow(const TDueReversalLink& link) {
  const std::vector<TKeptReversalAnswer> kept = KeptReversalAnswers();
  if (kept.empty()) return;
  bool waiting = false;
  try {
    TQVDatabase database;
    for (const TKeptReversalAnswer& entry : kept) {
      // Its try may yet leave its answer here: looked at again a pause later.
      if (TTriesUnderWay::Holds(entry.QVID)) {
        waiting = true;
        continue;
      }
      const std::optional<TRowNotes> now = ReadRowNotes(database, entry.QVID);
      if (!now || ReadReversalMarks(now->ReversalNo).Claim != entry.Claim) {
        ForgetKeptReversal(entry.QVID);
        continue;
      }
      const TReversalNote due = ReadReversalNote(now->Description);
      const TReversalTry answer{entry.Answered, entry.Reversed, entry.Code, entry.Answered};
      TSettled settled;
      if (entry.Answered) {
        settled = Settle(database, entry.QVID, entry.Claim, due.Type.empty() ? link.DefaultType : due.Type, answer,
                         TriedNote(due, answer), {}, entry.At);
      } else {
        // The try met no answer, or its program ended during it: due again.
        settled.Result = RewriteRowNotes(database, entry.QVID, kReversalSettleWriter,
                                         [&](const TRowNotes& row) -> std::optional<TRowNotes> {
                                           if (ReadReversalMarks(row.ReversalNo).Claim != entry.Claim) return {};
                                           return TRowNotes{row.Description, std::string()};
                                         });
      }
      if (settled.Result == TRowNotesWritten::Crossed) {
        waiting = true;
        continue;
      }
      ForgetKeptReversal(entry.QVID);
      if (!entry.Answered || settled.Result != TRowNotesWritten::Written) continue;
      const std::string text = std::string(link.Operation) + "- the reversal of the call of unknown outcome in row " +
                               entry.QVID + " (" + (entry.Reversed ? "reversed" : "declined " + entry.Code) +
                               "), answered while its row could not be written, is now on its row" +
                               LateApprovalWords(settled.Weighed, settled.LateNoted);
      TransactLog(settled.Weighed != TLateAnswerWeighed::NoteOnly && settled.Weighed != TLateAnswerWeighed::TakenBack,
                  0, text);
    }
  } catch (const std::exception& e) {
    waiting = true;
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- the reversals' answers kept for their rows " +
                             "cannot be written yet (" + e.what() + "); tried again shortly");
  }
  LinkStates().KeptAnswersWait(waiting ? std::optional<Clock::time_point>(PauseClockNow() + kKeptAnswerPause)
                                       : std::nullopt);
}

}  // namespace

std::string WithReversalTried(const std::string& text, const std::optional<TReversalTry>& tried) {
  if (!tried || !tried->Answered) return WithReversalDue(text);
  return tried->Reversed ? WithReversalApproved(text) : WithReversalDeclined(text);
}

std::chrono::seconds ReversalPause(int tries) {
  std::chrono::seconds pause = kFirstPause;
  for (int i = 1; i < tries && pause < kLongestPause; ++i) pause *= 2;
  return std::min(pause, kLongestPause);
}

bool ReverseDueCalls(const TDueReversalLink& link, const std::atomic<bool>* stopping) {
  // What was answered and not yet written goes on its rows first, whatever the link.
  SettleKeptAnswersNow(link);
  // The connection as set now takes nothing back: the rows wait for one that
  // does, and nothing of them is read meanwhile.
  LinkStates().SetNext(link, std::nullopt);
  if (!link.CanReverse) return true;
  // The link's unanswered tries pause together: nothing is read before the pause ends.
  if (const std::optional<Clock::time_point> pause = LinkStates().Pause(link)) {
    LinkStates().SetNext(link, pause);
    return true;
  }
  try {
    if (!FileExists(TQVDatabase::GetDatabasePath())) return true;
    TQVDatabase database;
    if (!PrepareDueReversalRows(database)) return true;
    const std::vector<std::int64_t> ids =
        DueReversalRowIds(database, link.Processor, SecondsNow(), kLongestPause, LinkStates().TakeAll(link), kRowsPerPass);
    std::optional<TQVEncrypt> decryptor;
    for (const std::int64_t id : ids) {
      // A request in hand for this link goes first; the pass goes on once none is.
      const TPassTry passTry(link.Processor, stopping);
      if (!passTry.Begun()) return true;
      // A call's own reversal may have gone meanwhile and met no answer.
      if (const std::optional<Clock::time_point> pause = LinkStates().Pause(link)) {
        LinkStates().SetNext(link, pause);
        return true;
      }
      std::optional<TDueReversal> row = ReadDue(database, link, std::to_string(id), decryptor);
      if (!row) continue;
      const std::optional<TReversalTry> answer = TryReversal(database, link, *row);
      if (!answer) continue;
      // Nothing reached the host: the link is down, and so for the rest.
      if (!answer->Answered && !answer->Sent) return false;
      // It went out and met no answer: the rest wait for the link's pause.
      if (!answer->Answered) {
        LinkStates().SetNext(link, LinkStates().Pause(link));
        return true;
      }
    }
    // Rows left waiting out their pause go when it ends, a request or not;
    // a pass that took its fill comes back for the rest at once.
    LinkStates().SetNext(link, ids.size() >= static_cast<std::size_t>(kRowsPerPass)
                                   ? std::optional<Clock::time_point>(PauseClockNow())
                                   : NextRowTry(database, link, kRowsPerPass));
  } catch (const std::exception& e) {
    // What is not sent stays due for the next time.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
  return true;
}

void SettleKeptAnswers(const TDueReversalLink& link) { SettleKeptAnswersNow(link); }

std::optional<std::chrono::steady_clock::time_point> NextDueReversalTry() { return LinkStates().Earliest(); }

void ComeBackForLinkAt(int processor, std::chrono::steady_clock::time_point when) {
  LinkStates().ComeBackAt(processor, when);
}

void StartDueReversalPass() { LinkStates().ForgetNext(); }

void SetReversalPauseClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock) {
  {
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
  }
  LinkStates().Forget();
}

bool AnyReversalDue(int processor) {
  try {
    if (!FileExists(TQVDatabase::GetDatabasePath())) return false;
    TQVDatabase database;
    return PrepareDueReversalRows(database) &&
           !DueReversalRowIds(database, processor, SecondsNow(), kLongestPause, true, 1).empty();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
  }
  return false;
}

std::string UnknownOutcomeRowAfter(int processor, std::int64_t newestBefore) {
  TQVDatabase database;
  database.ExecWaiting("select max(QVID) from QVTRANSACTION where QVPROCESSOR = ? and RESULTCODE = ? and QVID > ?",
                       {processor, kOutcomeUnknownCode, newestBefore});
  return database.Next() ? database.Column(1).AsString() : std::string();
}

std::optional<TReversalTry> ReverseDueRow(const TDueReversalLink& link, const std::string& qvid) {
  if (!link.CanReverse) return std::nullopt;
  std::optional<TReversalTry> tried;
  try {
    TQVDatabase database;
    std::optional<TQVEncrypt> decryptor;
    std::optional<TDueReversal> due = qvid.empty() ? std::nullopt : ReadDue(database, link, qvid, decryptor);
    if (due) tried = TryReversal(database, link, *due);
  } catch (const std::exception& e) {
    // Not sent: it stays due for the next pass.
    TransactLog(true, 0, std::string("ERROR: ") + link.Operation + "- " + e.what());
  }
  if (!tried || !tried->Answered) ReversalLeftDue();
  return tried;
}

void LinkAnsweredRequest(int processor, const std::string& merchant) {
  if (!LinkStates().AnsweredRequest(processor, merchant)) return;
  std::lock_guard lock(answeredMutex);
  if (answeredListener) answeredListener();
}

void SetLinkAnsweredListener(std::function<void()> listener) {
  std::lock_guard lock(answeredMutex);
  answeredListener = std::move(listener);
}

void SetReversalLeftDueListener(std::function<void()> listener) {
  std::lock_guard lock(leftDueMutex);
  leftDueListener = std::move(listener);
}

void ReversalLeftDue() {
  std::lock_guard lock(leftDueMutex);
  if (leftDueListener) leftDueListener();
}

}  // namespace quorlen
