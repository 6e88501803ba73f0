#include "server/processors/base/lost_link_calls.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/processors/base/link_restart.h"

namespace quorlen {

namespace {

// The server's copies, one folder per link below the installation folder:
// written whole, encrypted and synced as a spooled row is, readable by the
// service only.
constexpr const char* kLostCallsFolder = "Lost calls";
// The operation a copy left by an earlier run is traced under.
constexpr const char* kLeftOperation = "SettleLostLinkCalls";

struct TLostLinkCall {
  std::string Identity;
  TQVTransactionValues Request;
  std::string Operation;
  std::string File;  // its copy's file; empty for one no disk could take
};

// One settle at a time; the operations of this run's calls and the calls no
// disk could keep.
std::mutex lostLock;
std::map<std::string, std::string> operations;
// This run's copies by file name, with the masked card and amount of their
// call: a copy found damaged while the link server's own entry is damaged too
// still names the charge the owner looks for.
std::map<std::string, std::string> callsByFile;
std::vector<std::pair<TLinkServer, TLostLinkCall>> unwritten;
std::atomic<bool> linkEnded{false};
// Per link, whether its copies' folder was found without copies since the
// last copy this process wrote (none but this process writes them): the
// once-a-second look then costs no call to the system. Each copy written
// counts, so that a look that listed the folder before it does not clear it.
bool foundNone[2] = {false, false};
unsigned long copiesWritten[2] = {0, 0};

// Per link, whether a reversal due waits for a row its journal keeps.
std::atomic<bool> rowAwaited[2] = {false, false};

// The identities handed over, one per link, on the request loop's thread.
thread_local std::string handed[2];

std::string& HandedOf(TLinkServer link) { return handed[LinkServerIndex(link)]; }

TQVRowSpool Copies(TLinkServer link) {
  return TQVRowSpool(MapPath(JoinPath(JoinPath(InstallDir(), kLostCallsFolder), LinkServerName(link))),
                     LinkRowWriter(link), EventSourceServer);
}

// The copies of the link's calls on disk and those kept in memory only. A
// copy that cannot be read is set aside, traced and audited.
std::vector<TLostLinkCall> CallsOf(TLinkServer link) {
  std::vector<TLostLinkCall> calls;
  const TQVRowSpool copies = Copies(link);
  for (const std::string& name : copies.Files()) {
    TLostLinkCall call;
    call.File = name;
    try {
      if (!copies.Read(name, call.Request, &call.Identity)) continue;
    } catch (const std::exception& e) {
      const auto known = callsByFile.find(name);
      const std::string charge = known != callsByFile.end() ? known->second : std::string();
      if (copies.SetAsideDamaged(name, e.what(), "copy of a call a link server ended in" + charge)) {
        callsByFile.erase(name);
      }
      continue;
    }
    const auto operation = operations.find(call.Identity);
    call.Operation = operation != operations.end() ? operation->second : kLeftOperation;
    calls.push_back(std::move(call));
  }
  for (const auto& [owner, call] : unwritten) {
    if (owner == link) calls.push_back(call);
  }
  return calls;
}

// The call's row is in: its copy goes.
void Forget(TLinkServer link, const TLostLinkCall& call) {
  operations.erase(call.Identity);
  callsByFile.erase(call.File);
  if (!call.File.empty()) {
    (void)::unlink(JoinPath(Copies(link).Folder(), call.File).c_str());
    return;
  }
  std::erase_if(unwritten, [&](const auto& kept) {
    return kept.first == link && kept.second.Identity == call.Identity;
  });
}

// When the file was written or moved last; 0 when it cannot be seen.
struct timespec ChangedAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return info.st_ctim;
}

bool NotBefore(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

// The link server's quarantine folder when its own restart set aside an entry
// after the call's copy was written (the entry named nowhere in this process);
// empty otherwise. An entry cannot be matched to its call once it does not
// read, so an entry set aside since then is the likely one.
std::string QuarantineOfEntrySetAside(TLinkServer link, const TLostLinkCall& call) {
  const std::string quarantine = QuarantineFolderOf(JournalFolderOf(LinkServerFolder(link)));
  const struct timespec copied =
      call.File.empty() ? timespec{} : ChangedAt(JoinPath(Copies(link).Folder(), call.File));
  DIR* folder = ::opendir(quarantine.c_str());
  if (folder == nullptr) return {};
  bool found = false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A move into the quarantine folder changes the file's change time.
    found = found || NotBefore(ChangedAt(JoinPath(quarantine, name)), copied);
  }
  ::closedir(folder);
  return found ? quarantine : std::string();
}

// What became of the call's entry, for the trace and the audit.
std::string EntryFate(TLinkServer link, const TLostLinkCall& call, const std::vector<std::string>& setAside) {
  std::string text = std::string("; ") + LinkServerName(link) + "'s journal entry of the call ";
  if (setAside.empty()) {
    const std::string quarantine = QuarantineOfEntrySetAside(link, call);
    if (!quarantine.empty()) {
      return text + "was set aside as damaged by " + LinkServerName(link) + "'s restart (look in " + quarantine +
             "); kept from the server's copy of the request";
    }
    return text + "is missing; kept from the server's copy of the request";
  }
  std::string names;
  for (const std::string& name : setAside) names += (names.empty() ? "" : ", ") + name;
  return text + "cannot be read (set aside: " + names + "); kept from the server's copy of the request";
}

}  // namespace

std::string HandOverCallIdentity(TLinkServer link, const std::string& requestLine) {
  HandedOf(link) = HandedCallIdentity(requestLine);
  // Should the program end before a call reaches it, the one started again gets it.
  NoteLineHanded(link, HandedOf(link));
  return HandedOf(link);
}

std::string TakeHandedIdentity(TLinkServer link) { return std::exchange(HandedOf(link), std::string()); }

void ShareHandedIdentity(TLinkServer link) {
  const std::string line = CurrentRequestLine();
  const std::string& handed = HandedOf(link);
  if (!line.empty() && !handed.empty() && RequestLineOf(handed) == line) SetRequestLine(handed);
}

void NoteLostLinkCall(TLinkServer link, const std::string& identity, const TQVTransactionValues& request,
                      const std::string& operation) {
  linkEnded = true;
  const std::string call = " (" + MaskAccount(request.ACCOUNT) + " - " + request.AMT + ")";
  if (identity.empty()) {
    TransactLog(true, 0, "ERROR: " + operation + "- " + LinkServerName(link) + " ended during a call the server cannot " +
                             "tell apart" + call + "; its journal entry alone keeps it");
    return;
  }
  std::lock_guard<std::mutex> guard(lostLock);
  operations[identity] = operation;
  ++copiesWritten[LinkServerIndex(link)];
  foundNone[LinkServerIndex(link)] = false;
  try {
    callsByFile[Copies(link).Add(request, identity).Name] = call;
  } catch (const std::exception& e) {
    // No disk takes it now: kept while the server runs, beside the link
    // server's own entry.
    TransactLog(true, 0, "ERROR: " + operation + "- the server's copy of a call " + LinkServerName(link) +
                             " ended in cannot be written" + call + ": " + e.what());
    unwritten.push_back({link, {identity, request, operation, {}}});
  }
}

void AwaitRowFromJournal(TLinkServer link) { rowAwaited[LinkServerIndex(link)] = true; }

bool AwaitedRowCameIn() {
  bool cameIn = false;
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    std::atomic<bool>& awaited = rowAwaited[LinkServerIndex(link)];
    if (!awaited || !LinkServerJournal(link, EventSourceServer).Empty()) continue;
    awaited = false;
    cameIn = true;
  }
  return cameIn;
}

bool LinkCallNeverSent(TLinkServer link, const std::string& identity) {
  try {
    return LinkServerJournal(link, EventSourceServer).NeverSent(identity);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: LinkCallNeverSent- ") + e.what());
    return false;
  }
}

bool HasLostLinkCalls(TLinkServer link) {
  const std::size_t index = LinkServerIndex(link);
  unsigned long written = 0;
  {
    std::lock_guard<std::mutex> guard(lostLock);
    for (const auto& kept : unwritten) {
      if (kept.first == link) return true;
    }
    if (foundNone[index]) return false;
    written = copiesWritten[index];
  }
  if (!Copies(link).Empty()) return true;
  std::lock_guard<std::mutex> guard(lostLock);
  foundNone[index] = copiesWritten[index] == written;
  return false;
}

TQVRowSpool LostLinkCallCopies(TLinkServer link) { return Copies(link); }

bool TakeLinkEndedDuringCall() { return linkEnded.exchange(false); }

int SettleLostLinkCalls(TLinkServer link, TCallJournal& journal) {
  std::lock_guard<std::mutex> guard(lostLock);
  const std::vector<std::string> setAside = journal.TakeSetAside();
  const std::vector<TLostLinkCall> calls = CallsOf(link);
  if (calls.empty()) return 0;
  int stored = 0;
  try {
    TQVDatabase database;
    // The call's own row may wait in the ended link server's spool.
    TQVRowSpool spool = LinkServerSpool(link);
    if (!spool.FlushNow(database)) return 0;
    for (const TLostLinkCall& call : calls) {
      std::string qvid;
      if (database.SpooledRowId(call.Identity, qvid)) {
        Forget(link, call);
        continue;
      }
      // The resolver stores the row before it removes the entry: an entry
      // gone with no row was never resolved.
      if (journal.Holds(call.Identity)) continue;
      std::string reason;
      const TQVTransactionValues row = EndedCallRow(call.Request, false, &reason);
      if (database.InsertSpooledTransaction(row, LinkRowWriter(link), call.Identity)) {
        TransactLog(true, 0, "ERROR: " + ReportUnknownOutcome(call.Operation, row,
                                                              reason + EntryFate(link, call, setAside), EventSourceServer));
        ++stored;
      }
      Forget(link, call);
    }
  } catch (const std::exception& e) {
    // What is not settled keeps its copy for the next try.
    TransactLog(true, 0, std::string("ERROR: SettleLostLinkCalls- ") + e.what());
  }
  return stored;
}

}  // namespace quorlen
