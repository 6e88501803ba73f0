#include "server/processors/base/lost_link_calls.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

struct TLostLinkCall {
  TLinkServer Link;
  std::string Identity;
  TQVTransactionValues Request;
  std::string Operation;
};

std::mutex lostLock;
std::vector<TLostLinkCall>& LostCalls() {
  static std::vector<TLostLinkCall> calls;
  return calls;
}

// The identities handed over, one per link, on the request loop's thread.
thread_local std::string handed[2];

std::string& HandedOf(TLinkServer link) { return handed[link == TLinkServer::KdrCom ? 0 : 1]; }

const char* LinkName(TLinkServer link) { return link == TLinkServer::KdrCom ? "KdrCom" : "FennickCom"; }

std::vector<TLostLinkCall> TakeCalls(TLinkServer link) {
  std::lock_guard<std::mutex> guard(lostLock);
  std::vector<TLostLinkCall> taken;
  std::vector<TLostLinkCall>& calls = LostCalls();
  for (auto it = calls.begin(); it != calls.end();) {
    if (it->Link == link) {
      taken.push_back(std::move(*it));
      it = calls.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void PutBack(std::vector<TLostLinkCall>& waiting) {
  std::lock_guard<std::mutex> guard(lostLock);
  for (TLostLinkCall& call : waiting) LostCalls().push_back(std::move(call));
}

// What became of the call's entry, for the trace and the audit.
std::string EntryFate(TLinkServer link, const std::vector<std::string>& setAside) {
  std::string text = std::string("; ") + LinkName(link) + "'s journal entry of the call ";
  if (setAside.empty()) return text + "is missing; kept from the server's copy of the request";
  std::string names;
  for (const std::string& name : setAside) names += (names.empty() ? "" : ", ") + name;
  return text + "cannot be read (set aside: " + names + "); kept from the server's copy of the request";
}

}  // namespace

std::string HandOverCallIdentity(TLinkServer link, const std::string& requestLine) {
  return HandedOf(link) = HandedCallIdentity(requestLine);
}

std::string TakeHandedIdentity(TLinkServer link) { return std::exchange(HandedOf(link), std::string()); }

void NoteLostLinkCall(TLinkServer link, const std::string& identity, const TQVTransactionValues& request,
                      const std::string& operation) {
  if (identity.empty()) {
    TransactLog(true, 0, "ERROR: " + operation + "- " + LinkName(link) + " ended during a call the server cannot " +
                             "tell apart (" + MaskAccount(request.ACCOUNT) + " - " + request.AMT +
                             "); its journal entry alone keeps it");
    return;
  }
  std::lock_guard<std::mutex> guard(lostLock);
  LostCalls().push_back({link, identity, request, operation});
}

bool HasLostLinkCalls(TLinkServer link) {
  std::lock_guard<std::mutex> guard(lostLock);
  for (const TLostLinkCall& call : LostCalls()) {
    if (call.Link == link) return true;
  }
  return false;
}

int SettleLostLinkCalls(TLinkServer link, TCallJournal& journal) {
  std::vector<TLostLinkCall> calls = TakeCalls(link);
  const std::vector<std::string> setAside = journal.TakeSetAside();
  if (calls.empty()) return 0;
  std::vector<TLostLinkCall> waiting;
  int stored = 0;
  std::size_t next = 0;
  try {
    TQVDatabase database;
    // The call's own row may wait in the ended link server's spool.
    TQVRowSpool spool = LinkServerSpool(link);
    if (spool.FlushNow(database)) {
      for (; next < calls.size(); ++next) {
        TLostLinkCall& call = calls[next];
        std::string qvid;
        if (database.SpooledRowId(call.Identity, qvid)) continue;
        // The resolver stores the row before it removes the entry: an entry
        // gone with no row was never resolved.
        if (journal.Holds(call.Identity)) {
          waiting.push_back(std::move(call));
          continue;
        }
        std::string reason;
        const TQVTransactionValues row = EndedCallRow(call.Request, false, &reason);
        if (database.InsertSpooledTransaction(row, LinkRowWriter(link), call.Identity)) {
          TransactLog(true, 0, "ERROR: " + ReportUnknownOutcome(call.Operation, row,
                                                                reason + EntryFate(link, setAside), EventSourceServer));
          ++stored;
        }
      }
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: SettleLostLinkCalls- ") + e.what());
  }
  for (; next < calls.size(); ++next) waiting.push_back(std::move(calls[next]));
  PutBack(waiting);
  return stored;
}

}  // namespace quorlen
