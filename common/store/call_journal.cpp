#include "common/store/call_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/root_modes.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// Between an entry's own identity and the request line it serves.
constexpr char kLineMark = '@';
// Longer than any identity with its line.
constexpr std::size_t kHandedIdentityLimit = 512;
// An entry's mark of a request not gone: its name with this in place of ".row".
constexpr const char* kEntrySuffix = ".row";
constexpr const char* kUnsentSuffix = ".unsent";
// The journal's folder is the group's: any member may put a file of any
// name there. A mark counts only as its program made it: a regular file of
// one name, readable by its owner alone (so no one else can link it under
// another name), owned by whoever wrote the entry, holding the entry's name
// (a mark renamed beside another entry says nothing of it). The program and
// the server that started it run as one user.
constexpr unsigned kMarkMode = 0600;
// Longer than any entry's name.
constexpr std::size_t kLongestMark = 256;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A whole identity handed over: letters, one kLineMark after at least one of
// them, then the line (letters and '-', as the intake makes it). Anything
// else is a request line.
bool IsHandedIdentity(const std::string& text) {
  const std::size_t mark = text.find(kLineMark);
  if (mark == std::string::npos || mark == 0 || text.size() > kHandedIdentityLimit) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool allowed = i < mark ? IsLetter(c) : i == mark || IsLetter(c) || c == '-';
    if (!allowed) return false;
  }
  return true;
}

thread_local std::string requestLine;

}  // namespace

void SetRequestLine(const std::string& line) { requestLine = line; }

std::string CurrentRequestLine() { return requestLine; }

std::string CallIdentityFor(const std::string& line) {
  if (IsHandedIdentity(line)) return line;
  const std::string identity = NewRowIdentity();
  return line.empty() ? identity : identity + kLineMark + line;
}

std::string HandedCallIdentity(const std::string& line) { return NewRowIdentity() + kLineMark + line; }

std::string RequestLineOf(const std::string& identity) {
  const std::size_t mark = identity.find(kLineMark);
  return mark == std::string::npos ? std::string() : identity.substr(mark + 1);
}

std::string UnknownOutcomeDescription(const std::string& reason, const std::string& note) {
  return UnknownOutcomeRow({}, reason, note).DESCRIPTION;
}

std::string EndedCallDescription(const std::string& note) { return UnknownOutcomeDescription(kEndedDuringCall, note); }

TQVTransactionValues EndedCallRow(const TQVTransactionValues& request, bool answered, std::string* reason,
                                  const std::string& cause) {
  const std::string& type = request.REVERSALNO;
  const bool due = !answered && (type == "1" || type == "2" || type == kTimeOutReversalDue);
  const std::string why = due ? cause + "; " + ReversalDueNote(type) : cause;
  if (reason != nullptr) *reason = why;
  return UnknownOutcomeRow(request, why);
}

std::string JournalFolderOf(const std::string& dataFolder) { return MapPath(JoinPath(dataFolder, "Journal")); }

TCallJournal& ServerCallJournal() {
  static TCallJournal journal(JournalFolderOf(InstallDir()), ServerRowWriter(), EventSourceServer);
  return journal;
}

void ResolveServerCallsLeft(const std::string& operation) {
  TCallJournal& journal = ServerCallJournal();
  if (!journal.HasLeft()) return;
  try {
    TQVDatabase database;
    TQVRowSpool spool = ServerSpool();
    (void)journal.ResolveLeft(database, spool, operation);
  } catch (const std::exception& e) {
    TransactLog(true, 0, "ERROR: " + operation + "- " + e.what());
  }
}

TCallJournal::TCallJournal(std::string folder, const TQVRowWriter& writer, std::string eventSource,
                           TSendMarks marks)
    : entries_(std::move(folder), writer, eventSource),
      writer_(writer),
      eventSource_(std::move(eventSource)),
      marks_(marks) {}

TQVRowSpool::TSpooled TCallJournal::Begin(const TQVTransactionValues& request) {
  // The call takes the line: a request of several calls hands it to each
  // again, and the newest row of the line is the request's outcome.
  TQVRowSpool::TSpooled entry = entries_.Add(request, CallIdentityFor(std::exchange(requestLine, std::string())));
  // Not synced on its own: a mark a crash loses leaves the entry counted as
  // sent, which never costs a row. One that cannot be written at all leaves
  // the call unable to tell, so it does not go.
  if (marks_ == TSendMarks::Kept && !WriteFileAtomic(UnsentMarkOf(entry.Name), entry.Name, kMarkMode)) {
    End(entry);
    throw EQuorlenError("Cannot write the mark of a call not sent yet in " + entries_.Folder());
  }
  return entry;
}

void TCallJournal::End(const TQVRowSpool::TSpooled& entry) {
  (void)::unlink(JoinPath(entries_.Folder(), entry.Name).c_str());
  (void)::unlink(UnsentMarkOf(entry.Name).c_str());
}

bool TCallJournal::MarkSending(const std::string& entryName) {
  if (marks_ != TSendMarks::Kept) return true;
  const std::string mark = UnsentMarkOf(entryName);
  if (::unlink(mark.c_str()) != 0 && errno != ENOENT) return false;
  // Only a removal on disk may let the first byte go: a crash that brought
  // the mark back would call a request that went "not sent".
  return SyncFolder(entries_.Folder());
}

std::string TCallJournal::UnsentMarkOf(const std::string& entryName) const {
  std::string stem = entryName;
  const std::string suffix = kEntrySuffix;
  if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
    stem.resize(stem.size() - suffix.size());
  }
  return JoinPath(entries_.Folder(), stem + kUnsentSuffix);
}

bool TCallJournal::HasUnsentMark(const std::string& entryName) const {
  struct stat entry {};
  if (::lstat(JoinPath(entries_.Folder(), entryName).c_str(), &entry) != 0) return false;
  struct stat mark {};
  const int fd = OpenFileSafely(UnsentMarkOf(entryName), O_RDONLY | O_NONBLOCK, TFileMode{kMarkMode, entry.st_uid},
                                kExistingOnly, &mark);
  if (fd < 0) return false;
  char text[kLongestMark];
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text + size, sizeof text - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
    if (size == sizeof text) break;
  }
  ::close(fd);
  return mark.st_uid == entry.st_uid && mark.st_nlink == 1 && (mark.st_mode & 07777) == kMarkMode &&
         std::string_view(text, size) == entryName;
}

bool TCallJournal::NeverSent(const std::string& identity) const {
  return !identity.empty() && EntryOf(identity, true);
}

void TCallJournal::LetGoUnsent(const std::string& name, const TQVTransactionValues& request,
                               const std::string& operation) {
  TransactLog(false, 0, operation + "- a call its program ended before sending is let go, not sent and never "
                                    "reversed (" + MaskAccount(request.ACCOUNT.empty() ? request.ACCOUNTX : request.ACCOUNT) +
                            " - " + request.AMT + ")");
  End({name, {}});
}

void TCallJournal::RemoveStrayMarks() {
  DIR* folder = ::opendir(entries_.Folder().c_str());
  if (folder == nullptr) return;
  std::vector<std::string> stray;
  const std::string suffix = kUnsentSuffix;
  while (const dirent* item = ::readdir(folder)) {
    const std::string name = item->d_name;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string entry = name.substr(0, name.size() - suffix.size()) + kEntrySuffix;
    if (!FileExists(JoinPath(entries_.Folder(), entry))) stray.push_back(name);
  }
  ::closedir(folder);
  for (const std::string& name : stray) (void)::unlink(JoinPath(entries_.Folder(), name).c_str());
}

void TCallJournal::OnLeft(std::function<void()> listener) {
  std::lock_guard<std::mutex> guard(leftLock_);
  onLeft_ = std::move(listener);
}

void TCallJournal::Leave(const TQVRowSpool::TSpooled& entry, bool answered, const std::string& cause) {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> guard(leftLock_);
    left_.push_back(entry.Name);
    if (answered) answered_.push_back(entry.Name);
    if (!cause.empty()) causes_.emplace_back(entry.Name, cause);
    listener = onLeft_;
  }
  if (listener) listener();
}

bool TCallJournal::HasLeft() const {
  std::lock_guard<std::mutex> guard(leftLock_);
  return !left_.empty();
}

bool TCallJournal::Holds(const std::string& identity) const { return EntryOf(identity, false); }

bool TCallJournal::EntryOf(const std::string& identity, bool onlyUnsent) const {
  // One look at the key for all the entries: a silent key service is waited for once.
  std::optional<bool> cipherWorks;
  for (const std::string& name : entries_.Files()) {
    if (onlyUnsent && !HasUnsentMark(name)) continue;
    TQVTransactionValues request;
    std::string held;
    try {
      if (entries_.Read(name, request, &held, cipherWorks) && held == identity) return true;
    } catch (const ESpoolWaitsForKey&) {
      // Whole as far as anyone knows: it may carry the call, and is read
      // again once the key comes; nothing it says is "not sent" meanwhile.
      if (!onlyUnsent) return true;
    } catch (const EQuorlenError&) {
      // Damaged: it carries no identity that can be read, and nothing it
      // says can be taken as "not sent".
    }
  }
  return false;
}

void TCallJournal::DeferWhileHeldElsewhere(std::function<bool(const std::string& identity)> heldElsewhere) {
  std::lock_guard<std::mutex> guard(leftLock_);
  heldElsewhere_ = std::move(heldElsewhere);
}

std::vector<std::string> TCallJournal::TakeSetAside() {
  std::lock_guard<std::mutex> guard(leftLock_);
  return std::exchange(setAside_, {});
}

int TCallJournal::Resolve(TQVDatabase& database, TQVRowSpool& spool, const std::string& operation) {
  return ResolveEntries(database, spool, operation, nullptr);
}

int TCallJournal::ResolveLeft(TQVDatabase& database, TQVRowSpool& spool, const std::string& operation) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> guard(leftLock_);
    names = left_;
  }
  if (names.empty()) return 0;
  const int unknown = ResolveEntries(database, spool, operation, &names);
  // What is resolved has no file any more; what could not be stays left.
  std::lock_guard<std::mutex> guard(leftLock_);
  const auto gone = [&](const std::string& name) { return !FileExists(JoinPath(entries_.Folder(), name)); };
  std::erase_if(left_, gone);
  std::erase_if(answered_, gone);
  std::erase_if(causes_, [&](const auto& cause) { return gone(cause.first); });
  return unknown;
}

int TCallJournal::ResolveEntries(TQVDatabase& database, TQVRowSpool& spool, const std::string& operation,
                                 const std::vector<std::string>* names) {
  if (names == nullptr) {
    RemoveStrayMarks();
    // Every entry now belongs to a program that ended: when the database
    // keeps them out now, they are resolved with the calls this one leaves.
    std::lock_guard<std::mutex> guard(leftLock_);
    for (const std::string& name : entries_.Files()) {
      if (std::find(left_.begin(), left_.end(), name) == left_.end()) left_.push_back(name);
    }
  }
  // A row that waits may be a call's own outcome; a busy database is not
  // waited for here (the next call tries again).
  if (!spool.FlushNow(database)) return 0;
  int unknown = 0;
  std::function<bool(const std::string&)> heldElsewhere;
  {
    std::lock_guard<std::mutex> guard(leftLock_);
    heldElsewhere = heldElsewhere_;
  }
  std::optional<bool> cipherWorks;
  for (const std::string& name : entries_.Files()) {
    if (names != nullptr && std::find(names->begin(), names->end(), name) == names->end()) continue;
    TQVTransactionValues request;
    std::string identity;
    try {
      if (!entries_.Read(name, request, &identity, cipherWorks)) continue;
    } catch (const ESpoolWaitsForKey& e) {
      // Whole, as far as anyone knows: kept, and read again once the key
      // service answers (the entries after it wait for the same key).
      TransactLog(true, 0, "ERROR: " + operation + "- a journal entry cannot be read yet: " + name + " (" + e.what() +
                               ")");
      break;
    } catch (const EQuorlenError& e) {
      // Cut or flipped between an end and the restart: kept aside for a
      // look, named in the audit; the program that saw the call end keeps
      // its own account of it.
      if (entries_.SetAsideDamaged(name, e.what(), "journal entry")) {
        std::lock_guard<std::mutex> guard(leftLock_);
        setAside_.push_back(name);
      } else {
        TransactLog(true, 0, "ERROR: " + operation + "- a journal entry cannot be read yet: " + name + " (" +
                                 e.what() + ")");
      }
      continue;
    }
    // Left, for the other program's row of the call.
    if (heldElsewhere && heldElsewhere(identity)) continue;
    // Its program ended before the first byte: nothing reached the host.
    if (HasUnsentMark(name)) {
      LetGoUnsent(name, request, operation);
      continue;
    }
    bool answered = false;
    std::string cause = kEndedDuringCall;
    {
      std::lock_guard<std::mutex> guard(leftLock_);
      answered = std::find(answered_.begin(), answered_.end(), name) != answered_.end();
      for (const auto& [left, given] : causes_) {
        if (left == name) cause = given;
      }
    }
    std::string reason;
    const TQVTransactionValues row = EndedCallRow(request, answered, &reason, cause);
    // The call's own row, stored before the end, carries the same mark.
    if (database.InsertSpooledTransaction(row, writer_, identity)) {
      TransactLog(true, 0, "ERROR: " + ReportUnknownOutcome(operation, row, reason, eventSource_));
      ++unknown;
    }
    End({name, identity});
  }
  return unknown;
}

bool BeginJournalledCall(TCallJournal& journal, std::optional<TCallInFlight>& inFlight,
                         const TQVTransactionValues& request, const std::string& operation) {
  try {
    inFlight.emplace(journal, request);
    journal.EntryWritten();
    return true;
  } catch (const std::exception& e) {
    const std::string text = std::string(kNotJournalledText) + " (" + MaskAccount(request.ACCOUNT) + " - " +
                             request.AMT + "): " + e.what();
    TransactLog(true, 0, "ERROR: " + operation + "- " + text);
    if (journal.FirstFailureOfEpisode()) {
      AuditHostOutcome(operation, text + "; requests that move money are declined until the journal can be written",
                       journal.EventSource(), TEventType::Error);
    }
    return false;
  }
}

TCallInFlight::TCallInFlight(TCallJournal& journal, const TQVTransactionValues& request)
    : journal_(journal), entry_(journal.Begin(request)), errorsBefore_(std::uncaught_exceptions()) {
  SetCallIdentity(entry_.Identity);
}

TCallInFlight::~TCallInFlight() {
  // The first row the call stored took its identity.
  const bool rowStored = TakeCallIdentity().empty();
  const bool brokenOff = went_ && !rowStored && std::uncaught_exceptions() > errorsBefore_;
  // A row that waits in the spool is not stored yet: should its file be lost
  // or damaged there, the entry still tells of the call.
  if (TakeCallSpooled() || left_) {
    journal_.Leave(entry_, answered_, cause_);
  } else if (brokenOff) {
    journal_.Leave(entry_, false, kBrokenOffByError);
  } else {
    journal_.End(entry_);
  }
}

}  // namespace quorlen
